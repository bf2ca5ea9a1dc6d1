#pragma once
// Copying a file whose holes stay holes: a sparse file (a surface of a few
// megabytes in a file of gigabytes) is copied as the data it holds, and the
// copy takes no more of the disk than the file does.

#include <functional>

namespace orv::platform {

// The bytes of the file behind descriptor that hold data, its holes left
// out; its whole size where the system does not tell holes apart. -1 when
// it cannot be told.
long long dataBytesOf(int descriptor);

// Copies the file behind in, from its start, into the empty file behind
// out: its data where it lies, its holes as holes, and the same size.
// copied(n) is told after every piece of n bytes of data and ends the copy
// when it answers false (the user cancelled). False when the copy did not
// end, with the system's error code (0 when copied ended it).
bool copyKeepingHoles(int in, int out, const std::function<bool(long long bytes)>& copied, int* errorCode = nullptr);

} // namespace orv::platform
