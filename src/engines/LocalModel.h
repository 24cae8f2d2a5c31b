#pragma once

namespace talvo {

// True when the offline model file exists and holds at least kModelMinBytes: a smaller
// file is a cut-off download and counts as absent.
bool localModelReady();

}  // namespace talvo
