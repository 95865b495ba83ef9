#pragma once
// A module's state as text, for the lines and the retained MQTT state that a drain writes by
// the thousand: the same text as JsonText(ModuleStateJson(...)) (monitor_json.h), made without
// a JSON object. What names the module (coordinator, serial, identity, name, comment) is made
// once, as JSON, when the module is first seen; what a record changes is written after it into
// a buffer that the caller keeps.
#include "cli/monitor_json.h"
#include "pumps/model.h"

#include <string>

// The members that name the module, as ModuleStateJson writes them, without the braces:
// "coordinator":"...","serial":"...","identity":"...","name":"...","comment":"..."
std::string ModuleStateHead(const std::string& coordinator, uint64_t identity,
                            const ModuleLabel& label);

// The rest of the members after a comma, from "time" (the wall-clock time of the last record,
// as UtcText writes it) to "records", appended to *out.
void AppendModuleStateTail(std::string* out, const PumpModule& m, double lastWall);

// UtcText(wallSeconds) into text, without a string; its length.
int UtcTextTo(double wallSeconds, char text[32]);
