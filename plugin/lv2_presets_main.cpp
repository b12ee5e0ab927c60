// Writes the LV2 bundle's factory presets: presets.ttl (each preset's state is the design's
// bytes, as a project keeps them) and their entries in manifest.ttl, which DPF's Turtle
// generator has just written. Run by the build after that generator.
//   murmel_lv2_presets BUNDLE_DIR
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "DistrhoPluginInfo.h"
#include "plugin/engine/design_source.h"
#include "plugin/engine/instrument_presets.h"

namespace {

// "laser.qvnoise" -> "urn:murmelnoise:instrument#preset-laser"
std::string PresetUri(int32_t index) {
    std::string name = InstrumentPreset_FileName(index);
    // The URI keeps everything before the first dot; a name without a dot stays whole, because
    // substr to npos takes the rest.
    name = name.substr(0, name.find('.'));
    return std::string(DISTRHO_PLUGIN_URI) + "#preset-" + name;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the stream, so a failure to write the last bytes also shows in the state
    // tested below.
    out.close();
    if (!out) std::fprintf(stderr, "murmel_lv2_presets: %s: cannot write\n", path.c_str());
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: murmel_lv2_presets BUNDLE_DIR\n");
        // Exit status 2 marks wrong usage; 1 marks a file that could not be read or written.
        return 2;
    }
    const std::string bundle = argv[1];
    std::ostringstream presets;
    // Declares the design_data property that every preset's state below uses as its key.
    presets << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix owl: <http://www.w3.org/2002/07/owl#> .\n"
               "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
               "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
               "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n"
               "<urn:distrho:design_data>\n"
               "    a owl:DatatypeProperty ;\n"
               "    rdfs:label \"Design data\" ;\n"
               "    rdfs:domain state:State ;\n"
               "    rdfs:range xsd:string .\n";
    std::ostringstream manifest;
    // Each preset appears twice: its full state in presets.ttl, and a short entry in manifest.ttl
    // whose seeAlso points there.
    for (int32_t i = 0; i < InstrumentPreset_Count(); ++i) {
        const std::string uri = PresetUri(i);
        // "FILE\nBASE64": base64 and a file name need no escaping beyond the line break.
        presets << "\n<" << uri << ">\n"
                << "    a pset:Preset ;\n"
                << "    lv2:appliesTo <" DISTRHO_PLUGIN_URI "> ;\n"
                << "    rdfs:label \"" << InstrumentPreset_Name(i) << "\" ;\n"
                << "    state:state [\n"
                << "        <urn:distrho:design_data> \"" << InstrumentPreset_FileName(i) << "\\n"
                << Base64_Encode(InstrumentPreset_Bytes(i)) << "\"\n"
                << "    ] .\n";
        manifest << "\n<" << uri << ">\n"
                 << "    a <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                 << "    <http://lv2plug.in/ns/lv2core#appliesTo> <" DISTRHO_PLUGIN_URI "> ;\n"
                 << "    <http://www.w3.org/2000/01/rdf-schema#label> \""
                 << InstrumentPreset_Name(i) << "\" ;\n"
                 << "    <http://www.w3.org/2000/01/rdf-schema#seeAlso> <presets.ttl> .\n";
    }
    const std::string manifest_path = bundle + "/manifest.ttl";
    std::ifstream in(manifest_path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "murmel_lv2_presets: %s: cannot read\n", manifest_path.c_str());
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t ours = text.find("\n<" DISTRHO_PLUGIN_URI "#preset-");
    // Cutting from the first of these entries makes a rerun replace the entries appended by an
    // earlier run instead of repeating them.
    if (ours != std::string::npos) text.resize(ours); // written by an earlier run
    // Trailing line breaks are trimmed before one is added back. Each entry also begins with its
    // own line break, so a blank line separates the blocks.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    text += "\n" + manifest.str();
    // presets.ttl is written first; if that fails, manifest.ttl is left untouched.
    if (!WriteFile(bundle + "/presets.ttl", presets.str()) || !WriteFile(manifest_path, text))
        return 1;
    std::printf("Writing presets.ttl (%d presets)... done!\n", InstrumentPreset_Count());
    return 0;
}
