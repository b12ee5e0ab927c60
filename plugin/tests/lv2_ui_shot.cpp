// murmel_lv2_ui_shot BUNDLE DESIGN OUT.png: opens the plug-in's LV2 window (murmelnoise_ui.so)
// the way a host does, tells it the design file as the DSP side would (patch:Set), lets it
// draw for a moment and takes a screenshot of the X display with ImageMagick's `import`.
// For plugin/tests/ui_screenshot.sh under a virtual X server.
#include <dlfcn.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {
// URIs get consecutive ids, and names holds each id's URI at that index; index 0 is reserved, so
// no URI is ever mapped to 0, which LV2 treats as "no URID".
std::map<std::string, LV2_URID> ids;
std::vector<std::string> names{""};

// Returns the id already given to the URI, or appends it; for example, the first new URI gets 1
// and the next one gets 2.
LV2_URID Map(LV2_URID_Map_Handle, const char* uri) {
    auto it = ids.find(uri);
    if (it != ids.end()) return it->second;
    names.push_back(uri);
    return ids[uri] = static_cast<LV2_URID>(names.size() - 1);
}
// Ids past the table give nullptr; id 0 gives the reserved entry.
const char* Unmap(LV2_URID_Unmap_Handle, LV2_URID id) {
    return id < names.size() ? names[id].c_str() : nullptr;
}
// Everything the UI sends towards the DSP side is dropped, since no DSP instance runs here.
void Write(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}
} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: murmel_lv2_ui_shot BUNDLE DESIGN OUT.png\n");
        return 2;
    }
    // The trailing slash matters twice: it forms the path of the .so inside the bundle, and the
    // same string goes to instantiate as the bundle path.
    const std::string bundle = std::string(argv[1]) + "/";
    void* module = dlopen((bundle + "murmelnoise_ui.so").c_str(), RTLD_NOW);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    // Index 0 takes the first UI the module describes.
    auto* get = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
    const LV2UI_Descriptor* descriptor = get != nullptr ? get(0) : nullptr;
    if (descriptor == nullptr) return 1;
    LV2_URID_Map map{nullptr, Map};
    LV2_URID_Unmap unmap{nullptr, Unmap};
    // The options list holds only its all-zero terminator, so the UI gets the options feature but
    // no options in it.
    LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature map_feature{LV2_URID__map, &map}, unmap_feature{LV2_URID__unmap, &unmap},
        options_feature{LV2_OPTIONS__options, options};
    // LV2 feature arrays end with nullptr.
    const LV2_Feature* features[] = {&map_feature, &unmap_feature, &options_feature, nullptr};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle ui = descriptor->instantiate(descriptor, "urn:murmelnoise:instrument",
                                              bundle.c_str(), Write, nullptr, &widget, features);
    if (ui == nullptr) return 1;
    auto* show =
        static_cast<const LV2UI_Show_Interface*>(descriptor->extension_data(LV2_UI__showInterface));
    auto* idle =
        static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    // Show opens the window and idle lets it process events and draw, so both are required.
    if (show == nullptr || idle == nullptr) return 1;
    show->show(ui);

    // Atoms are 64-bit aligned, and the forge writes the whole patch:Set object into these 4096
    // bytes.
    alignas(8) uint8_t buffer[4096];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame frame;
    // Object id 0 makes a blank object whose type is patch:Set.
    lv2_atom_forge_object(&forge, &frame, 0, Map(nullptr, LV2_PATCH__Set));
    lv2_atom_forge_key(&forge, Map(nullptr, LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, Map(nullptr, "urn:murmelnoise:instrument#design"));
    lv2_atom_forge_key(&forge, Map(nullptr, LV2_PATCH__value));
    const std::string design = argv[2];
    // The length includes the terminating NUL.
    lv2_atom_forge_path(&forge, design.c_str(), static_cast<uint32_t>(design.size() + 1));
    lv2_atom_forge_pop(&forge, &frame);
    const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer);
    // atom->size counts only the body, so the header's size is added to pass the whole atom.
    descriptor->port_event(ui, 3, sizeof(LV2_Atom) + atom->size,
                           Map(nullptr, LV2_ATOM__eventTransfer), atom);
    // 50 rounds of idle plus a 30 ms sleep give the window about 1.5 s to draw.
    for (int i = 0; i < 50; ++i) {
        idle->idle(ui);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // `import -window root` captures the whole root window; the output name goes inside single
    // quotes.
    const std::string command = std::string("import -window root '") + argv[3] + "'";
    const int status = std::system(command.c_str());
    show->hide(ui);
    descriptor->cleanup(ui);
    // The exit status reflects only whether `import` succeeded.
    return status == 0 ? 0 : 1;
}
