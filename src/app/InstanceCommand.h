#pragma once

namespace talvo {

// What another start of Talvo asks the running one to do over the single-instance socket.
enum class InstanceCommand {
    Show,        // started again without options: show that it runs
    Toggle,      // --toggle: as a press of the hotkey
    Cancel,      // --cancel: as Escape during a recording
    PasteAgain,  // --paste-again: the menu's paste of the last text
    Start,       // a held key went down: start a recording unless one runs
    Stop,        // a held key came up: finish the recording that runs
};

}  // namespace talvo
