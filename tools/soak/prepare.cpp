// soak_prepare FAULTS SAN OUT: writes, for every simulated vendor library of
// SAN (NAME.so with its description NAME.so.json), the description that
// each fault of FAULTS turns it into (OUT/NAME/FAULT.json), and two text
// files the soak reads instead of JSON:
//   OUT/faults.txt  one fault a line: "NAME description", "NAME conf HOW" or "NAME state HOW"
//   OUT/names.txt   "port WWN" and "fabric NAME" for every port the descriptions give
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json readJson(const fs::path &path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return json::parse(in);
}

void writeText(const fs::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// base with overlay merged in: objects key by key, arrays element by element
// (extra overlay elements appended), anything else replaced.
json merged(json base, const json &overlay) {
    if (base.is_object() && overlay.is_object()) {
        for (auto it = overlay.begin(); it != overlay.end(); ++it)
            base[it.key()] = base.contains(it.key()) ? merged(base[it.key()], it.value()) : it.value();
        return base;
    }
    if (base.is_array() && overlay.is_array()) {
        for (size_t i = 0; i < overlay.size(); ++i) {
            if (i < base.size())
                base[i] = merged(base[i], overlay[i]);
            else
                base.push_back(overlay[i]);
        }
        return base;
    }
    return overlay;
}

// The description a fault makes of base; false when the fault leaves it alone.
bool faulted(const json &fault, const json &base, std::string *text) {
    if (fault.contains("raw_description")) {
        *text = fault["raw_description"].get<std::string>();
        return true;
    }
    if (!fault.contains("description") && !fault.contains("each_fabric")) return false;
    json d = merged(base, fault.value("description", json::object()));
    if (fault.contains("each_fabric") && d.contains("fabrics") && d["fabrics"].is_object())
        for (auto &fabric : d["fabrics"]) fabric = merged(fabric, fault["each_fabric"]);
    *text = d.dump();
    return true;
}

void collectNames(const json &description, std::set<std::string> *ports, std::set<std::string> *fabrics) {
    for (const json &adapter : description.value("adapters", json::array())) {
        for (const json &port : adapter.value("ports", json::array())) {
            const json attributes = port.value("attributes", json::object());
            if (attributes.contains("PortWWN")) ports->insert(attributes["PortWWN"].get<std::string>());
            if (attributes.contains("FabricName")) fabrics->insert(attributes["FabricName"].get<std::string>());
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::cerr << "usage: soak_prepare FAULTS SAN OUT\n";
        return 2;
    }
    try {
        const json faults = readJson(argv[1]).at("faults");
        const fs::path san = argv[2], out = argv[3];
        std::vector<fs::path> libraries;
        for (const auto &entry : fs::directory_iterator(san))
            if (entry.path().extension() == ".so") libraries.push_back(entry.path());
        std::sort(libraries.begin(), libraries.end());
        std::set<std::string> ports, fabrics;
        for (const fs::path &library : libraries) {
            const json base = readJson(library.string() + ".json");
            collectNames(base, &ports, &fabrics);
            const fs::path dir = out / library.stem();
            fs::create_directories(dir);
            writeText(dir / "clean.json", base.dump());
            for (const json &fault : faults) {
                std::string text;
                if (faulted(fault, base, &text)) writeText(dir / (fault.at("name").get<std::string>() + ".json"), text);
            }
        }
        std::ostringstream table;
        for (const json &fault : faults) {
            table << fault.at("name").get<std::string>();
            if (fault.contains("conf"))
                table << " conf " << fault["conf"].get<std::string>();
            else if (fault.contains("state"))
                table << " state " << fault["state"].get<std::string>();
            else
                table << " description";
            table << "\n";
        }
        writeText(out / "faults.txt", table.str());
        std::ostringstream names;
        for (const std::string &p : ports) names << "port " << p << "\n";
        for (const std::string &f : fabrics) names << "fabric " << f << "\n";
        writeText(out / "names.txt", names.str());
    } catch (const std::exception &e) {
        std::cerr << "soak_prepare: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
