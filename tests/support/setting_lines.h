// The settings that kavrod settings and kavrod sheet print, one JSON line each, read back
// by setting id.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace kavtest {

// The values of the JSON lines of a run's output, by setting id; other lines are passed over.
inline std::map<int, nlohmann::json> settingLines(const std::string& out) {
    std::map<int, nlohmann::json> v;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("id") && j.contains("value"))
            v[j["id"].get<int>()] = j["value"];
    }
    return v;
}

} // namespace kavtest
