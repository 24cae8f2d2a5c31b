#pragma once

namespace talvo {

// Initialises libcurl once for the whole process. Every user of libcurl calls this before
// creating a handle; later calls cost a check of a flag.
void ensureCurlGlobalInit();

}  // namespace talvo
