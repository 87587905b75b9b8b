#pragma once
// Listing the server's devices, and looking them up by description (the name people see) or
// by the server's identifier.

#include <optional>
#include <string>
#include <vector>

struct PulseDevice {
    std::string name;         // the server's identifier
    std::string description;  // what the user sees
};

namespace PulseDevices {
// Sinks, and sources without the monitors of sinks, in the server's order; nullopt when
// the server cannot be reached.
std::optional<std::vector<PulseDevice>> sinks();
std::optional<std::vector<PulseDevice>> sources();

// The identifier of the device described exactly (case-sensitive) by `description`; of several,
// the last; with none, the first device; with an empty list, "" (the server's default device).
std::string choose(const std::vector<PulseDevice>& devices, const std::string& description);
// Whether the server is PipeWire's pulse layer; nullopt when the server cannot be reached.
std::optional<bool> runsOnPipeWire();
// Whether a device has the identifier `name` exactly (several may share a description, never a name).
bool contains(const std::vector<PulseDevice>& devices, const std::string& name);
}  // namespace PulseDevices
