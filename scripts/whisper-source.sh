# Sourced by the build scripts: sets whisper_source to the cmake argument that builds
# whisper-cli from the whisper.cpp tarball kept beside the repository
# (../shared/third_party), when there is one; otherwise the build fetches the release
# address pinned in cmake/WhisperCli.cmake. Either way its SHA-256 is checked.
whisper_source=()
_tarball="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/../shared/third_party/whisper.cpp-1.9.3.tar.gz"
if [[ -f $_tarball ]]; then
  whisper_source=("-DTALVO_WHISPER_SOURCE=$(realpath "$_tarball")")
fi
unset _tarball
