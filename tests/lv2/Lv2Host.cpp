/*
 * Hosts the LV2 build through lilv. Lv2World loads the bundles, finds the plug-in, and provides
 * the URID map and the feature list that instances are created with, so it must outlive them.
 * Lv2Instance connects the ports once to buffers of its own; run() then copies audio in, sends the
 * queued parameter changes as patch:Set messages, and copies the result out. State is saved and
 * restored through lilv with the same map and features.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#ifndef QUORVEL_LV2_DIR
#error "QUORVEL_LV2_DIR names the folder that holds the plug-in's bundle"
#endif

namespace
{
constexpr const char* pluginUri = "urn:quorvel:eq";
// The atom buffers are counted in LV2_Atom_Sequence elements of 16 bytes, so this size makes 4096
// elements.
constexpr size_t atomBytes = 64 * 1024; // above the bundle's rsz:minimumSize

} // namespace

// These structures point at one another and the plug-in is handed their addresses, so they live in
// one heap object that stays in place until the world is destroyed.
struct Lv2World::Features
{
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};
    LV2_Options_Option options[3] {};
    int32_t minBlock = 1;
    LV2_Feature map { LV2_URID__map, nullptr };
    LV2_Feature unmap { LV2_URID__unmap, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
};

Lv2World::Lv2World() :
    world (lilv_world_new()),
    data (new Features)
{
    // The search path has to be set before the bundles are loaded. It overrides the LV2_PATH
    // environment variable, and the folder under test comes first.
    LilvNode* path = lilv_new_string (world, QUORVEL_LV2_DIR ":/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2");
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
    lilv_node_free (path);
    lilv_world_load_all (world);

    LilvNode* uri = lilv_new_uri (world, pluginUri);
    found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);
    if (found == nullptr)
        throw std::runtime_error ("no plug-in urn:quorvel:eq under " QUORVEL_LV2_DIR);

    // The C callbacks cannot capture anything, so the world itself travels as the handle and is
    // cast back inside them.
    data->mapData = { this, [] (LV2_URID_Map_Handle self, const char* u) { return static_cast<Lv2World*> (self)->map (u); } };
    data->unmapData = { this, [] (LV2_URID_Unmap_Handle self, LV2_URID id) { return static_cast<Lv2World*> (self)->unmap (id); } };
    const auto intType = map (LV2_ATOM__Int);
    // Options carry pointers rather than copies, so both block lengths must stay valid for as long
    // as a plug-in may read them.
    data->options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock };
    data->options[1] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &data->minBlock };
    // The all-zero entry ends the option array; the null pointer below does the same for the
    // feature list.
    data->options[2] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    data->map.data = &data->mapData;
    data->unmap.data = &data->unmapData;
    data->optionsFeature.data = data->options;
    featureList = { &data->map, &data->unmap, &data->optionsFeature, &data->bounded, nullptr };
}

Lv2World::~Lv2World()
{
    lilv_world_free (world);
    delete data;
}

// An id is the URI's index in uris. With 5 entries stored, a new URI gets 5 and is appended;
// mapping it again finds the existing entry, adds nothing and returns 5. Entries must therefore
// never be removed or reordered.
LV2_URID Lv2World::map (const std::string& uri)
{
    const auto [it, added] = ids.emplace (uri, static_cast<LV2_URID> (uris.size()));
    if (added)
        uris.push_back (uri);
    return it->second;
}

Lv2World::Node Lv2World::node (const char* uri) const { return { lilv_new_uri (world, uri), &lilv_node_free }; }

// Takes the order of the parameters from the text of dsp.ttl, and their labels and ranges from
// lilv's loaded data.
std::vector<Lv2World::Parameter> Lv2World::writableParameters() const
{
    // lilv reads the plug-in's description on first use of its data, and
    // hands a subject's objects back unordered: the order is the text's.
    (void) lilv_plugin_get_num_ports (found);
    const auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (found)), nullptr);
    std::ifstream file (std::string (path) + "dsp.ttl");
    // The path was allocated by lilv and must go back to lilv_free, which is possible once the
    // file has been opened.
    lilv_free (const_cast<char*> (path));
    std::stringstream text;
    text << file.rdbuf();
    const auto ttl = text.str();
    // The list runs from the first patch:writable to the next semicolon. From "patch:writable
    // plug:a, plug:b ;" the expression picks out a and b, in that order.
    const auto from = ttl.find ("patch:writable");
    if (from == std::string::npos)
        return {};
    const auto to = ttl.find (';', from);
    std::vector<Parameter> parameters;
    const std::regex name ("plug:([A-Za-z0-9_]+)");
    const auto list = ttl.substr (from, to - from);
    for (std::sregex_iterator it (list.begin(), list.end(), name), end; it != end; ++it)
    {
        Parameter p;
        p.id = (*it)[1];
        // The parameter's full URI is the plug-in's URI, a colon and the id, the same form run()
        // sends.
        const auto subject = node ((std::string (lilv_node_as_uri (lilv_plugin_get_uri (found))) + ":" + p.id).c_str());
        // lilv_world_get returns a new node that the caller must free, or null when the statement
        // is absent; in that case the field keeps its initial value.
        const auto value = [&] (const char* predicate)
        {
            const auto key = node (predicate);
            return Node (lilv_world_get (world, subject.get(), key.get(), nullptr), &lilv_node_free);
        };
        if (const auto label = value ("http://www.w3.org/2000/01/rdf-schema#label"))
            p.label = lilv_node_as_string (label.get());
        if (const auto v = value ("http://lv2plug.in/ns/lv2core#minimum"))
            p.minimum = lilv_node_as_float (v.get());
        if (const auto v = value ("http://lv2plug.in/ns/lv2core#maximum"))
            p.maximum = lilv_node_as_float (v.get());
        if (const auto v = value ("http://lv2plug.in/ns/lv2core#default"))
            p.defaultValue = lilv_node_as_float (v.get());
        parameters.push_back (p);
    }
    return parameters;
}

LV2_URID_Map* Lv2World::uridMap() noexcept { return &data->mapData; }

// An id that was never handed out gives null.
const char* Lv2World::unmap (LV2_URID urid) const { return urid < uris.size() ? uris[urid].c_str() : nullptr; }

Lv2Instance::Lv2Instance (Lv2World& world, double sampleRate) :
    host (world),
    control (atomBytes / sizeof (LV2_Atom_Sequence)),
    notifications (atomBytes / sizeof (LV2_Atom_Sequence))
{
    instance = lilv_plugin_instantiate (world.plugin(), sampleRate, world.features());
    if (instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    const auto* plugin = world.plugin();
    // Port indices by symbol, as the bundle's description names them.
    struct Lookup
    {
        const LilvPlugin* plugin;
        // Looks a port up by its symbol, since the symbol is LV2's stable name for a port while
        // the index may move between builds. A missing port throws instead of returning an index
        // that could be connected by mistake.
        uint32_t operator() (const char* symbol) const
        {
            const auto count = lilv_plugin_get_num_ports (plugin);
            for (uint32_t i = 0; i < count; ++i)
                if (std::strcmp (lilv_node_as_string (lilv_port_get_symbol (plugin, lilv_plugin_get_port_by_index (plugin, i))), symbol)
                    == 0)
                    return i;
            throw std::runtime_error (std::string ("the plug-in has no port ") + symbol);
        }
    } index { plugin };

    for (const auto* symbol : { "audio_in_1", "audio_in_2", "audio_in_3", "audio_in_4" })
        audioIn.push_back (index (symbol));
    for (const auto* symbol : { "audio_out_1", "audio_out_2" })
        audioOut.push_back (index (symbol));
    inPort = index ("in");
    outPort = index ("out");
    latencyPort = index ("latency");
    freeWheelingPort = index ("freeWheeling");
    enabledPort = index ("enabled");

    lv2_atom_forge_init (&forge, world.uridMap());
    chunkType = world.map (LV2_ATOM__Chunk);
    patchSet = world.map (LV2_PATCH__Set);
    patchProperty = world.map (LV2_PATCH__property);
    patchValue = world.map (LV2_PATCH__value);

    // Slots 0 and 1 hold the main input, 2 and 3 the side chain, 4 and 5 the output. They get
    // their full size before the ports are connected, because resizing one later could move its
    // data and leave the plug-in with an old address.
    for (auto& buffer : audio)
        buffer.assign (static_cast<size_t> (world.blockLength()), 0.0f);
    for (size_t i = 0; i < 4; ++i)
        lilv_instance_connect_port (instance, audioIn[i], audio[i].data());
    for (size_t i = 0; i < 2; ++i)
        lilv_instance_connect_port (instance, audioOut[i], audio[4 + i].data());
    lilv_instance_connect_port (instance, inPort, control.data());
    lilv_instance_connect_port (instance, outPort, notifications.data());
    lilv_instance_connect_port (instance, latencyPort, &latencyValue);
    lilv_instance_connect_port (instance, freeWheelingPort, &freeWheelingValue);
    lilv_instance_connect_port (instance, enabledPort, &enabledValue);
    // Activation comes after every port looked up above has been connected, and must precede the
    // first run().
    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

// Only queues the change; the next run() delivers it. The value is in the parameter's own units,
// not normalised, and repeated changes to one id are sent in the order they were made.
void Lv2Instance::setParameter (const std::string& id, float plainValue) { pending.emplace_back (id, plainValue); }

void Lv2Instance::run (const float* const* in, const float* const* sideChain, float* const* out, int frames)
{
    // The port buffers hold exactly blockLength() samples, so a longer block would be copied past
    // their end.
    if (frames > host.blockLength())
        throw std::runtime_error ("block longer than the host's maximum");

    // Pointing the forge at the start of the buffer again discards the previous block's messages.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (control.data()), control.size() * sizeof (LV2_Atom_Sequence));
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& [id, value] : pending)
    {
        LV2_Atom_Forge_Frame object;
        // Each event is a time stamp followed by its object. Frame 0 makes the change apply from
        // the start of the block. One event takes 72 bytes, so after the 16-byte sequence header
        // the buffer has room for 910 of them.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, host.map (std::string (pluginUri) + ":" + id));
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, value);
        // Popping closes the object, so that the next time stamp is written into the sequence and
        // not into this object.
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    pending.clear();

    // The output sequence's capacity, as hosts announce it.
    notifications[0].atom.size = static_cast<uint32_t> (notifications.size() * sizeof (LV2_Atom_Sequence) - sizeof (LV2_Atom));
    // The plug-in replaces this header with its own output, so size and type are set again before
    // every run. The size leaves out the 8-byte atom header: 65536 - 8 = 65528.
    notifications[0].atom.type = chunkType;

    const auto n = static_cast<size_t> (frames);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        std::copy_n (in[ch], n, audio[ch].data());
        // Without a side chain its buffers are cleared, as they would otherwise still hold the
        // samples of an earlier block.
        if (sideChain != nullptr)
            std::copy_n (sideChain[ch], n, audio[2 + ch].data());
        else
            std::fill_n (audio[2 + ch].data(), n, 0.0f);
    }
    lilv_instance_run (instance, static_cast<uint32_t> (frames));
    for (size_t ch = 0; ch < 2; ++ch)
        std::copy_n (audio[4 + ch].data(), n, out[ch]);
}

// The caller owns the returned state and releases it with lilv_state_free.
LilvState* Lv2Instance::saveState()
{
    return lilv_state_new_from_instance (
        host.plugin(), instance, host.uridMap(), nullptr, nullptr, nullptr, nullptr,
        [] (const char*, void*, uint32_t* size, uint32_t* type) -> const void*
        {
            *size = 0;
            *type = 0;
            // A null value keeps the port out of the state, so it holds only what the plug-in
            // saves itself.
            return nullptr;
        },
        this, 0, host.features());
}

// The empty callback ignores any port values in the state, so restoring leaves the host's control
// ports as they are.
void Lv2Instance::restoreState (const LilvState* state)
{
    lilv_state_restore (
        state, instance, [] (const char*, void*, const void*, uint32_t, uint32_t) {}, this, 0, host.features());
}
