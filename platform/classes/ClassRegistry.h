// The class registry: classes by name, construction by name and the component palette.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/classes/Published.h"

// windows.h maps RegisterClass to RegisterClassW; the platform's own name wins here.
#ifdef RegisterClass
#undef RegisterClass
#endif

namespace kwlog::vcl {

/// Makes AClass findable by name (classes declared with KW_REGISTER_CLASS already are).
void RegisterClass(const TClassInfo* AClass);
void RegisterClasses(std::initializer_list<const TClassInfo*> Classes);
/// The registered class of that name (case-insensitive), or null.
const TClassInfo* GetClass(const String& ClassName);
/// Like GetClass; raises EClassNotFound "Class X not found" when absent.
const TClassInfo* FindClass(const String& ClassName);
/// Constructs a registered component class by name through its virtual Create(AOwner).
TComponent* CreateComponent(const String& ClassName, TComponent* AOwner);

/// Puts Classes on the palette page Page, after the classes already there, and registers
/// them by name.
void RegisterComponents(const String& Page, std::initializer_list<const TClassInfo*> Classes);
/// Classes of the page in registration order (empty for an unknown page).
std::vector<const TClassInfo*> GetPaletteClasses(const String& Page);
/// Palette pages in the order of their first registration.
std::vector<String> GetPalettePages();

}  // namespace kwlog::vcl
