#pragma once
// Looking devices up by their description (the name people see).

#include <optional>
#include <string>
#include <vector>

struct PulseDevice {
    std::string name;         // the server's identifier
    std::string description;  // what the user sees; the lookups compare this
};

namespace PulseDevices {
// Sinks, and sources without the monitors of sinks, in the server's order; nullopt when
// the server cannot be reached.
std::optional<std::vector<PulseDevice>> sinks();
std::optional<std::vector<PulseDevice>> sources();

// The identifier of the device described exactly (case-sensitive) by `description`; of several,
// the last; with none, the first device; with an empty list, "" (the server's default device).
std::string choose(const std::vector<PulseDevice>& devices, const std::string& description);
// The identifier of the device described exactly by `description` (of several, the last); none without one.
std::optional<std::string> find(const std::vector<PulseDevice>& devices, const std::string& description);
}  // namespace PulseDevices
