// The commands `orlix monitor` takes from MQTT (<module>/set): the input is the message's
// payload. A payload that is taken holds one command within the preview screen's range,
// and its answer is JSON text; one that is refused says why.
#include "cli/monitor_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    SetCommand command;
    std::string why;
    if (!ParseSetCommand(payload, &command, &why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (command.kind == SetCommand::SetPoint &&
        !(command.value >= kSetPointMin && command.value <= kSetPointMax))
        std::abort();
    const std::string answer =
        JsonText(SetResultJson(0, false, "success", SetCommandJson(command)));
    if (!Json::accept(answer)) std::abort();
    return 0;
}
