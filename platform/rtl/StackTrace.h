// Call stacks of the running thread, as return addresses.
#pragma once

namespace kwlog::vcl {

/// Most frames an exception keeps of the stack it was raised on.
inline constexpr int MaxStackFrames = 64;

/// Stores the calling thread's return addresses into Frames (at most Max), innermost first,
/// beginning with FirstReturn, the return address of the frame where the list should start;
/// frames below it (the caller's own and its helpers') are not listed. Returns the count;
/// when the walk does not meet FirstReturn, FirstReturn alone is stored.
/// Allocates nothing and reads only the thread's own stack, so it may run while a fault is
/// being handled and close to a stack overflow. On x64 it follows the unwind tables; on
/// i686 the frame-pointer chain, which needs code built with -fno-omit-frame-pointer.
int WalkStack(const void* FirstReturn, void** Frames, int Max);

/// The same for the stack of the thread state Context (a CONTEXT of the calling thread,
/// such as a fault's): frame 0 is one byte after Context's instruction, as WalkStack stores a
/// fault's, then the return addresses of its callers.
int WalkContext(const void* Context, void** Frames, int Max);

}  // namespace kwlog::vcl
