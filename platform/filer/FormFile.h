// Form files: components with their owned components stored in the platform's text
// ("object Name: TClass ... end") and binary ("TPF0") formats, and read back.
#pragma once

#include <string>
#include <string_view>

#include "platform/classes/Published.h"
#include "platform/filer/FormTree.h"

namespace kwlog::vcl {

class TStream;

/// Writes Root, its published properties and the components it owns (children after
/// their properties; a component whose GetParentComponent is another written component
/// nested inside that one).
void WriteComponent(TStream* Stream, TComponent* Root, TFormFormat Format = TFormFormat::Binary);
/// Root as form-file text (the bytes of a text form file, ASCII).
std::string ComponentToText(TComponent* Root);
/// Root in the binary format.
std::string ComponentToBinary(TComponent* Root);

/// Reads a form (either format, recognised by its signature) into the existing Root: its
/// stored properties are applied, its children created through their classes, component
/// references fixed up after the whole tree is read and Loaded called for every component
/// read, in reading order. Raises EParserError, EReadError or EClassNotFound.
void ReadRootComponent(TStream* Stream, TComponent* Root);
void ReadRootComponent(std::string_view Form, TComponent* Root);
/// Creates the root named by the form's class (owned by AOwner) and reads it; the root is
/// freed again when reading fails.
TComponent* ReadComponent(TStream* Stream, TComponent* AOwner);
TComponent* ReadComponent(std::string_view Form, TComponent* AOwner);
/// Reads the form stored in the RT_RCDATA resource ResName (a class name in upper case) of
/// the module that holds Root's class into Root; raises EResNotFound when there is none.
void ReadComponentRes(const String& ResName, TComponent* Root);

/// Roots that qualified references (Other.Name) may name: every root read by this unit
/// is added; others (forms made in code) can be added too. Destroyed roots drop out.
void AddGlobalRoot(TComponent* Root);
/// A loaded root by name (case-insensitive), or null.
TComponent* FindGlobalRoot(const String& Name);

}  // namespace kwlog::vcl
