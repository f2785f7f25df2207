#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// A minimal LV2 host on lilv for the plug-in's own bundle: the features the
// plug-in requires (URID map, options with the block length, bounded
// blocks), every port connected to a buffer of its own, parameters changed
// through patch:Set messages on the control port, state saved and restored
// through the state interface.
class Lv2World
{
public:
    struct Parameter
    {
        std::string id, label;
        float minimum = 0, maximum = 0, defaultValue = 0;
    };
    using Node = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;

    Lv2World();
    ~Lv2World();
    Lv2World (const Lv2World&) = delete;
    Lv2World& operator= (const Lv2World&) = delete;

    const LilvPlugin* plugin() const noexcept { return found; }
    LV2_URID map (const std::string& uri);
    const char* unmap (LV2_URID urid) const;
    LV2_URID_Map* uridMap() noexcept;
    const LV2_Feature* const* features() const noexcept { return featureList.data(); }
    int blockLength() const noexcept { return maxBlock; }
    Node node (const char* uri) const;
    // The plug-in's patch:writable parameters in the order its description lists them.
    std::vector<Parameter> writableParameters() const;

private:
    LilvWorld* world = nullptr;
    const LilvPlugin* found = nullptr;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris { "" };
    int maxBlock = 512;
    // Kept alive for as long as an instance may read them.
    struct Features;
    Features* data = nullptr;
    std::vector<const LV2_Feature*> featureList;
};

class Lv2Instance
{
public:
    Lv2Instance (Lv2World& world, double sampleRate);
    ~Lv2Instance();
    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    // Queued patch:Set messages go with the next run.
    void setParameter (const std::string& id, float plainValue);
    // Runs one block of at most the world's block length.
    void run (const float* const* in, const float* const* sideChain, float* const* out, int frames);
    float latency() const noexcept { return latencyValue; }
    void setEnabled (bool on) noexcept { enabledValue = on ? 1.0f : 0.0f; }

    LilvState* saveState();
    void restoreState (const LilvState* state);

private:
    Lv2World& host;
    LilvInstance* instance = nullptr;
    std::vector<float> audio[6];
    std::vector<LV2_Atom_Sequence> control, notifications; // sized in whole headers for alignment
    std::vector<std::pair<std::string, float>> pending;
    float latencyValue = 0.0f, freeWheelingValue = 0.0f, enabledValue = 1.0f;
    uint32_t inPort = 0, outPort = 0, latencyPort = 0, freeWheelingPort = 0, enabledPort = 0;
    // Mapped once: a block must cost the host no lookups.
    LV2_URID chunkType = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
    LV2_Atom_Forge forge {};
    std::vector<uint32_t> audioIn, audioOut;
};
