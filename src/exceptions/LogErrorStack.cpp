#include "platform/rtl/Modules.h"
#include "src/exceptions/LogError.h"
#include "src/exceptions/SystemQueries.h"

namespace kwlog {

using vcl::String;

const void* TKwExceptionLog::MapModule() const {
  return vcl::ModuleOfAddress(reinterpret_cast<const void*>(FMapFile->MapFileBase()));
}

bool TKwExceptionLog::InMapModule(const void* Address) const {
  return Address && vcl::ModuleOfAddress(Address) == MapModule();
}

String TKwExceptionLog::GetFormattedStack(const vcl::Exception& E) const {
  const void* mapModule = MapModule();
  std::vector<TKwStackFrame> frames;
  std::vector<std::uintptr_t> mapped;
  std::vector<size_t> mappedFrames;
  for (const void* ret : E.StackTrace()) {
    TKwStackFrame frame;
    frame.Address = static_cast<const char*>(ret) - 1;
    const auto address = reinterpret_cast<std::uintptr_t>(frame.Address);
    TKwCodeModule module = QueryCodeModule(frame.Address);
    if (module.Handle) {
      frame.Module = module.FileName;
      frame.Offset = static_cast<std::uint32_t>(address - CodeBaseOfModule(module.Handle));
      if (module.Handle == mapModule) {
        mapped.push_back(address);
        mappedFrames.push_back(frames.size());
      }
    }
    frames.push_back(std::move(frame));
  }
  std::vector<TKwMapLocation> found = FMapFile->ResolveAddresses(mapped);
  for (size_t i = 0; i < found.size(); ++i) {
    TKwStackFrame& frame = frames[mappedFrames[i]];
    frame.UnitName = std::move(found[i].UnitName);
    frame.MethodName = std::move(found[i].MethodName);
    frame.LineNumber = found[i].LineNumber;
  }
  return CallStackText(frames);
}

}  // namespace kwlog
