#pragma once

namespace talvo {

// The most threads whisper-cli is given: past this the model's matrix work stops getting
// faster and the rest of the desktop gets slower.
inline constexpr int kMaxWhisperThreads = 8;

// The number of threads for whisper-cli's -t: one per physical core this process may run
// on (a second hardware thread of a core adds little to its vector units), at most
// kMaxWhisperThreads, at least 1.
int whisperThreadCount();

// The same from the facts it rests on (tests): the logical CPUs this process may use, and
// how many distinct physical cores they are on (0 where the system does not say).
int whisperThreadCount(int usableCpus, int physicalCores);

}  // namespace talvo
