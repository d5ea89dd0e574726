// Our layer over lilv.

#include "platform/Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace {

// Null while no world is open, which the functions here that need lilv test before calling it. The
// nodes in N and the plug-in pointers inside instances belong to this world and mean nothing once
// it is freed.
LilvWorld* World = nullptr;

// Nodes made once per world for asking lilv about classes and properties. Lv2CloseWorld frees them
// by walking a pointer from AudioPort to Label, so every member must stay a LilvNode*, AudioPort
// must stay first and Label last; a member added after Label would leak.
struct Nodes {
    LilvNode* AudioPort;
    LilvNode* ControlPort;
    LilvNode* InputPort;
    LilvNode* OutputPort;
    LilvNode* Optional;
    LilvNode* Toggled;
    LilvNode* Integer;
    LilvNode* Enumeration;
    LilvNode* Logarithmic;
    LilvNode* SampleRate;
    LilvNode* UnitProp;
    LilvNode* UnitSymbol;
    LilvNode* Instrument;
    LilvNode* StateInterface;
    LilvNode* Preset;
    LilvNode* Label;
} N = {};

// URIDs for the plug-ins that map them; the world's life long, GUI thread only.
std::map<std::string, LV2_URID> UridOf;
// Reverse of UridOf: the URI with id n sits at index n - 1. Entries are only ever appended, and
// Lv2CloseWorld leaves both tables alone, so an id handed to a plug-in keeps its meaning.
std::vector<std::string> UriOf;

// Looks the URI up and, if it is new, appends it and uses the new table size as its id. The first
// URI therefore gets 1, the second 2, and 0 stays free, which LV2 reserves for "no URID". Asking
// again for a known URI gives the same id.
LV2_URID MapUri(LV2_URID_Map_Handle, const char* uri)
{
    auto it = UridOf.find(uri);
    if (it != UridOf.end())
        return it->second;
    UriOf.emplace_back(uri);
    const LV2_URID id = static_cast<LV2_URID>(UriOf.size());
    UridOf.emplace(uri, id);
    return id;
}

const char* UnmapUri(LV2_URID_Unmap_Handle, LV2_URID urid)
{
    // Id 0 and ids beyond the table give null, as LV2 expects for an unknown URID; the range test
    // must come before the subtraction, or 0 would wrap round.
    return urid >= 1 && urid <= UriOf.size() ? UriOf[urid - 1].c_str() : nullptr;
}

LV2_URID_Map MapFeatureData = {nullptr, MapUri};
LV2_URID_Unmap UnmapFeatureData = {nullptr, UnmapUri};
LV2_Feature MapFeature = {LV2_URID__map, &MapFeatureData};
LV2_Feature UnmapFeature = {LV2_URID__unmap, &UnmapFeatureData};
// LV2 wants this list to end in null. The same list serves instantiation, saving and restoring, so
// a plug-in sees the same URIDs in all three.
const LV2_Feature* Features[] = {&MapFeature, &UnmapFeature, nullptr};

// Decides whether a feature a plug-in requires can be met. Map and unmap are backed by entries in
// Features; the other three carry no data and are accepted by name. Accepting inPlaceBroken puts a
// duty on whoever calls Lv2Run: its buffer pointers go to the plug-in unchanged, so input and
// output buffers must be distinct for such a plug-in.
bool Provided(const char* uri)
{
    return std::strcmp(uri, LV2_URID__map) == 0 || std::strcmp(uri, LV2_URID__unmap) == 0 ||
           std::strcmp(uri, LV2_CORE__isLive) == 0 || std::strcmp(uri, LV2_CORE__inPlaceBroken) == 0 ||
           std::strcmp(uri, LV2_CORE__hardRTCapable) == 0;
}

// The URI node is needed for the lookup alone and is freed here; the plug-in returned is owned by
// the world and must not be freed. Null when the world is closed or the URI is unknown.
const LilvPlugin* FindPlugIn(const std::string& uri)
{
    if (!World)
        return nullptr;
    LilvNode* node = lilv_new_uri(World, uri.c_str());
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(World), node);
    lilv_node_free(node);
    return p;
}

// Fills the description; an empty reason means the plug-in can be used.
std::string Describe(const LilvPlugin* p, Lv2PlugInDesc& d)
{
    // Uri, Name and Id are filled before the first possible refusal, so a caller can still say
    // which plug-in was left out and why.
    d.Uri = lilv_node_as_uri(lilv_plugin_get_uri(p));
    LilvNode* name = lilv_plugin_get_name(p);
    d.Name = name ? lilv_node_as_string(name) : d.Uri;
    lilv_node_free(name);
    Lv2DeriveId(d.Uri, d.Id);
    d.AudioIns = d.AudioOuts = 0;
    d.HasState = lilv_plugin_has_extension_data(p, N.StateInterface);
    d.LatencyPort = lilv_plugin_has_latency(p) ? static_cast<int32_t>(lilv_plugin_get_latency_port_index(p)) : -1;
    const LilvPluginClass* cls = lilv_plugin_get_class(p);
    if (cls && lilv_node_equals(lilv_plugin_class_get_uri(cls), N.Instrument))
        return "instrument";
    std::string reason;
    LilvNodes* required = lilv_plugin_get_required_features(p);
    LILV_FOREACH (nodes, i, required) {
        const char* f = lilv_node_as_uri(lilv_nodes_get(required, i));
        // The loop goes on after a miss, so with several unmet features the reason names the last
        // one found.
        if (!Provided(f))
            reason = std::string("needs the feature ") + f;
    }
    lilv_nodes_free(required);
    if (!reason.empty())
        return reason;
    const uint32_t count = lilv_plugin_get_num_ports(p);
    for (uint32_t k = 0; k < count; ++k) {
        const LilvPort* port = lilv_plugin_get_port_by_index(p, k);
        // Audio is tested before control, and Lv2Instantiate sorts the ports in the same order.
        // The two must agree, because the position of a port in Controls is also its position in
        // the instance's Values.
        const bool in = lilv_port_is_a(p, port, N.InputPort);
        if (lilv_port_is_a(p, port, N.AudioPort)) {
            (in ? d.AudioIns : d.AudioOuts)++;
        } else if (lilv_port_is_a(p, port, N.ControlPort)) {
            // Control outputs are no settings: they get no entry in Controls and do not make the
            // plug-in unusable.
            if (!in)
                continue;
            Lv2ControlPort c{};
            c.Index = k;
            c.Symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
            LilvNode* pn = lilv_port_get_name(p, port);
            c.Name = pn ? lilv_node_as_string(pn) : c.Symbol;
            lilv_node_free(pn);
            LilvNode *def = nullptr, *mn = nullptr, *mx = nullptr;
            // lilv leaves a bound null when the plug-in does not state it. The fallbacks are 0 for
            // the minimum, 1 for the maximum and the minimum for the default, so a port with no
            // range at all becomes 0 to 1, starting at 0.
            lilv_port_get_range(p, port, &def, &mn, &mx);
            c.Min = mn ? lilv_node_as_float(mn) : 0.0f;
            c.Max = mx ? lilv_node_as_float(mx) : 1.0f;
            c.Default = def ? lilv_node_as_float(def) : c.Min;
            lilv_node_free(def);
            lilv_node_free(mn);
            lilv_node_free(mx);
            c.Toggle = lilv_port_has_property(p, port, N.Toggled);
            c.Integer = lilv_port_has_property(p, port, N.Integer);
            c.Logarithmic = lilv_port_has_property(p, port, N.Logarithmic);
            // Here the bounds of such a port are still fractions of the sample rate, since no rate
            // is known during a scan; Lv2Instantiate scales them in its own copy of the
            // description.
            c.SampleRate = lilv_port_has_property(p, port, N.SampleRate);
            if (lilv_port_has_property(p, port, N.Enumeration)) {
                LilvScalePoints* points = lilv_port_get_scale_points(p, port);
                LILV_FOREACH (scale_points, i, points) {
                    const LilvScalePoint* sp = lilv_scale_points_get(points, i);
                    c.Points.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(sp)),
                                          lilv_node_as_string(lilv_scale_point_get_label(sp)));
                }
                lilv_scale_points_free(points);
            }
            LilvNodes* units = lilv_port_get_value(p, port, N.UnitProp);
            if (units && lilv_nodes_size(units) > 0) {
                const LilvNode* u = lilv_nodes_get_first(units);
                // A unit described in the data has a symbol of its own, which is preferred.
                // Otherwise the last part of the unit's URI serves: one ending in "units#db" gives
                // "db". With neither '#' nor '/' in it, find_last_of gives npos, npos + 1 is 0,
                // and the whole URI is kept.
                LilvNode* sym = lilv_world_get(World, u, N.UnitSymbol, nullptr);
                if (sym)
                    c.Unit = lilv_node_as_string(sym);
                else if (lilv_node_is_uri(u)) {
                    const std::string s = lilv_node_as_uri(u);
                    c.Unit = s.substr(s.find_last_of("#/") + 1);
                }
                lilv_node_free(sym);
            }
            lilv_nodes_free(units);
            d.Controls.push_back(std::move(c));
        } else if (!lilv_port_has_property(p, port, N.Optional)) {
            // A port of another kind is tolerated if the plug-in marks it as optional to connect;
            // Lv2Instantiate then connects it to null. Any other such port would need data this
            // layer does not supply.
            return "has a port that is neither audio nor control";
        }
    }
    if (d.AudioIns == 0 || d.AudioOuts == 0)
        return "has no audio input or output";
    return {};
}

} // namespace

// One running plug-in with the memory its ports point into. Lv2Instantiate hands the addresses of
// elements of Values and Outputs to the plug-in, so neither vector may be resized or reassigned
// while the instance lives.
struct Lv2Instance {
    const LilvPlugin* Plugin;
    LilvInstance* Instance;
    // The instance's own copy, in which bounds given as fractions of the sample rate are already
    // frequencies.
    Lv2PlugInDesc Desc;
    std::vector<float> Values;       // one per control input
    double Rate;
    // Sized to the count of all ports, so that a port index finds its slot directly. Lv2Latency
    // reads the slot of the latency port.
    std::vector<float> Outputs;      // control outputs, read by no one
    std::vector<uint32_t> AudioIn;   // port indices
    std::vector<uint32_t> AudioOut;
    bool Active;
};

// A second call while the world is open returns true at once and does not look for bundles again.
// False means that lilv could not create a world.
bool Lv2OpenWorld()
{
    if (World)
        return true;
    World = lilv_world_new();
    if (!World)
        return false;
    lilv_world_load_all(World);
    N.AudioPort = lilv_new_uri(World, LV2_CORE__AudioPort);
    N.ControlPort = lilv_new_uri(World, LV2_CORE__ControlPort);
    N.InputPort = lilv_new_uri(World, LV2_CORE__InputPort);
    N.OutputPort = lilv_new_uri(World, LV2_CORE__OutputPort);
    N.Optional = lilv_new_uri(World, LV2_CORE__connectionOptional);
    N.Toggled = lilv_new_uri(World, LV2_CORE__toggled);
    N.Integer = lilv_new_uri(World, LV2_CORE__integer);
    N.Enumeration = lilv_new_uri(World, LV2_CORE__enumeration);
    N.Logarithmic = lilv_new_uri(World, "http://lv2plug.in/ns/ext/port-props#logarithmic");
    N.SampleRate = lilv_new_uri(World, LV2_CORE__sampleRate);
    N.UnitProp = lilv_new_uri(World, LV2_UNITS__unit);
    N.UnitSymbol = lilv_new_uri(World, LV2_UNITS__symbol);
    N.Instrument = lilv_new_uri(World, LV2_CORE__InstrumentPlugin);
    N.StateInterface = lilv_new_uri(World, LV2_STATE__interface);
    N.Preset = lilv_new_uri(World, LV2_PRESETS__Preset);
    N.Label = lilv_new_uri(World, "http://www.w3.org/2000/01/rdf-schema#label");
    return true;
}

// The nodes go before the world that made them. Instances hold plug-in pointers owned by this
// world, so they have to be freed before it is closed. Calling this with no world open does
// nothing.
void Lv2CloseWorld()
{
    if (!World)
        return;
    for (LilvNode** n = &N.AudioPort; n <= &N.Label; ++n) {
        lilv_node_free(*n);
        *n = nullptr;
    }
    lilv_world_free(World);
    World = nullptr;
}

bool Lv2WorldOpen()
{
    return World != nullptr;
}

// True means the folder was handed to lilv, not that a plug-in was found in it; a scan afterwards
// shows what came of it.
bool Lv2LoadBundle(const std::string& folder)
{
    if (!World || folder.empty())
        return false;
    // lilv identifies a bundle by a folder URI ending in a slash, so one is added when missing.
    const std::string withSlash = folder.back() == '/' ? folder : folder + "/";
    LilvNode* node = lilv_new_file_uri(World, nullptr, withSlash.c_str());
    if (!node)
        return false;
    lilv_world_load_bundle(World, node);
    lilv_node_free(node);
    return true;
}

namespace {

// A bundle the user took out of the LV2 folder while the program runs stays in lilv's world
// (instances made from it keep running), but its plug-ins are no longer offered.
bool BundleRemoved(const LilvPlugin* p)
{
    const LilvNode* bundle = lilv_plugin_get_bundle_uri(p);
    if (!bundle || !lilv_node_is_uri(bundle))
        return false;
    // A bundle whose URI gives no local path cannot be looked for on the disk and counts as
    // present.
    char* path = lilv_file_uri_parse(lilv_node_as_uri(bundle), nullptr);
    if (!path)
        return false;
    std::error_code ec;
    const bool gone = !std::filesystem::exists(std::filesystem::path(path) / "manifest.ttl", ec);
    lilv_free(path);
    return gone;
}

} // namespace

// Sorts the plug-ins lilv knows into the returned list and those left out, which are reported
// through leftOut with URI and reason while the scan runs. An empty leftOut is allowed. The disk
// is asked about a bundle only when the description itself found no objection.
std::vector<Lv2PlugInDesc> Lv2ScanPlugIns(const std::function<void(const std::string&, const std::string&)>& leftOut)
{
    std::vector<Lv2PlugInDesc> list;
    if (!World)
        return list;
    const LilvPlugins* all = lilv_world_get_all_plugins(World);
    LILV_FOREACH (plugins, i, all) {
        const LilvPlugin* p = lilv_plugins_get(all, i);
        Lv2PlugInDesc d;
        std::string reason = Describe(p, d);
        if (reason.empty() && BundleRemoved(p))
            reason = "its bundle was removed";
        if (reason.empty())
            list.push_back(std::move(d));
        else if (leftOut)
            leftOut(d.Uri, reason);
    }
    return list;
}

// Makes the 16 bytes from two 64-bit FNV-1a hashes of the URI, the second started with the halves
// of the first start value exchanged. The same URI thus gives the same id on each run. Changing a
// constant or the byte order would give plug-ins other ids, and ids kept from before would no
// longer match.
void Lv2DeriveId(const std::string& uri, uint8_t id[16])
{
    uint64_t h[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (int k = 0; k < 2; ++k) {
        for (unsigned char c : uri) {
            h[k] ^= c;
            h[k] *= 0x100000001b3ull;
        }
        // Lowest byte first by shifting, so the result does not depend on the machine's byte
        // order: the first hash fills id[0] to id[7], the second id[8] to id[15].
        for (int b = 0; b < 8; ++b)
            id[8 * k + b] = static_cast<uint8_t>(h[k] >> (8 * b));
    }
}

// Finds and describes the plug-in, creates it, connects its ports and activates it. Null when the
// URI is unknown, Describe objects or the plug-in refuses to start. The caller owns the result and
// gives it back through Lv2FreeInstance.
Lv2Instance* Lv2Instantiate(const std::string& uri, double rate)
{
    const LilvPlugin* p = FindPlugIn(uri);
    if (!p)
        return nullptr;
    auto inst = std::make_unique<Lv2Instance>();
    inst->Plugin = p;
    inst->Rate = rate;
    if (!Describe(p, inst->Desc).empty())
        return nullptr;
    // Bounds given as fractions of the rate become frequencies at this rate: the property window
    // shows them, the values stored are them, and the plug-in takes them so.
    for (Lv2ControlPort& c : inst->Desc.Controls)
        if (c.SampleRate) {
            // At 48000 Hz, bounds of 0.001 and 0.5 with a default of 0.25 become 48, 24000 and
            // 12000. This has to happen before the defaults are copied into Values.
            c.Min = static_cast<float>(c.Min * rate);
            c.Max = static_cast<float>(c.Max * rate);
            c.Default = static_cast<float>(c.Default * rate);
        }
    inst->Instance = lilv_plugin_instantiate(p, rate, Features);
    if (!inst->Instance)
        return nullptr;
    // Values and Outputs get their final size before any address in them is given to the plug-in.
    inst->Values.resize(inst->Desc.Controls.size());
    for (size_t k = 0; k < inst->Values.size(); ++k)
        inst->Values[k] = inst->Desc.Controls[k].Default;
    const uint32_t count = lilv_plugin_get_num_ports(p);
    inst->Outputs.assign(count, 0.0f);
    size_t control = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const LilvPort* port = lilv_plugin_get_port_by_index(p, k);
        const bool in = lilv_port_is_a(p, port, N.InputPort);
        if (lilv_port_is_a(p, port, N.AudioPort)) {
            (in ? inst->AudioIn : inst->AudioOut).push_back(k);
            // The audio buffers are not known yet; Lv2Run connects them on each call, before the
            // plug-in runs.
            lilv_instance_connect_port(inst->Instance, k, nullptr);
        } else if (lilv_port_is_a(p, port, N.ControlPort)) {
            // `control` advances on control inputs alone, in port order, just as Describe filled
            // Controls. If port 0 is audio, port 1 a control output and port 2 a control input,
            // port 2 gets Values[0] and port 1 gets Outputs[1].
            lilv_instance_connect_port(inst->Instance, k, in ? &inst->Values[control++] : &inst->Outputs[k]);
        } else {
            lilv_instance_connect_port(inst->Instance, k, nullptr);
        }
    }
    lilv_instance_activate(inst->Instance);
    inst->Active = true;
    return inst.release();
}

// Null is allowed. LV2 asks for deactivation before cleanup, hence the order.
void Lv2FreeInstance(Lv2Instance* instance)
{
    if (!instance)
        return;
    if (instance->Active)
        lilv_instance_deactivate(instance->Instance);
    lilv_instance_free(instance->Instance);
    delete instance;
}

const Lv2PlugInDesc& Lv2InstanceDesc(const Lv2Instance* instance)
{
    return instance->Desc;
}

// The latency in frames that the plug-in wrote to its output port during its latest run; before
// the first run the slot still holds 0.
uint32_t Lv2Latency(const Lv2Instance* instance)
{
    const int32_t port = instance->Desc.LatencyPort;
    if (port < 0 || static_cast<size_t>(port) >= instance->Outputs.size())
        return 0;
    const float frames = instance->Outputs[static_cast<size_t>(port)];
    // The comparisons also turn NaN, negative and absurdly large values into 0, so lround and the
    // cast stay within range. 63.6 frames give 64.
    return frames > 0.0f && frames < 1e9f ? static_cast<uint32_t>(std::lround(frames)) : 0;
}

// The values lie in the order of Desc.Controls and are the memory the plug-in reads, so a change
// takes effect at the next Lv2Run without a further call. Nothing here holds them within Min and
// Max. The pointer stays good until the instance is freed.
float* Lv2ControlValues(Lv2Instance* instance)
{
    return instance->Values.data();
}

// Activation makes an LV2 plug-in clear its inner signal state, such as delay lines; the control
// values and port connections stay. LV2 forbids doing this while the same instance is running.
void Lv2Reset(Lv2Instance* instance)
{
    if (instance->Active)
        lilv_instance_deactivate(instance->Instance);
    lilv_instance_activate(instance->Instance);
    instance->Active = true;
}

// `in` and `out` need one pointer for each audio input and output port, in port order, each with
// room for `frames` samples. The buffers may differ from call to call because they are connected
// anew each time. The const_cast is needed since connecting takes a plain pointer for inputs too.
void Lv2Run(Lv2Instance* instance, const float* const* in, float* const* out, uint32_t frames)
{
    for (size_t k = 0; k < instance->AudioIn.size(); ++k)
        lilv_instance_connect_port(instance->Instance, instance->AudioIn[k], const_cast<float*>(in[k]));
    for (size_t k = 0; k < instance->AudioOut.size(); ++k)
        lilv_instance_connect_port(instance->Instance, instance->AudioOut[k], out[k]);
    lilv_instance_run(instance->Instance, frames);
}

namespace {

// The state bytes: "ZLV1", the control count and values (32-bit each, little-endian as the
// machine is), then the length of the LV2 state text and the text (no terminator).
constexpr char kStateMagic[4] = {'Z', 'L', 'V', '1'};

void Append(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

const void* PortValue(const char*, void*, uint32_t* size, uint32_t* type)
{
    // Port values travel in our own part of the state bytes.
    *size = 0;
    *type = 0;
    return nullptr;
}

} // namespace

// Writes the control values first, then whatever inner state the plug-in can express as text. When
// it has none, the world is closed or lilv cannot make the text, the length is written as 0 and
// the bytes are still a valid image.
std::vector<uint8_t> Lv2SaveState(Lv2Instance* instance)
{
    std::vector<uint8_t> out;
    Append(out, kStateMagic, 4);
    const uint32_t count = static_cast<uint32_t>(instance->Values.size());
    Append(out, &count, 4);
    Append(out, instance->Values.data(), 4 * count);
    std::string text;
    if (instance->Desc.HasState && World) {
        // The four nulls are the folders lilv would use for files belonging to the state; none is
        // offered, and what is kept is the text alone.
        LilvState* state = lilv_state_new_from_instance(instance->Plugin, instance->Instance, &MapFeatureData,
                                                        nullptr, nullptr, nullptr, nullptr, PortValue, nullptr,
                                                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, Features);
        if (state) {
            char* s = lilv_state_to_string(World, &MapFeatureData, &UnmapFeatureData, state, "urn:zubrano:state",
                                           nullptr);
            if (s) {
                text = s;
                lilv_free(s);
            }
            lilv_state_free(state);
        }
    }
    const uint32_t length = static_cast<uint32_t>(text.size());
    Append(out, &length, 4);
    Append(out, text.data(), text.size());
    return out;
}

// Checks an image and gives its full length, or 0 when it is not one; a valid image has at least
// 12 bytes, so 0 is unambiguous. With 3 values and 10 bytes of text the text length lies at offset
// 20, the text at 24, and the result is 34. Bytes after the image are allowed.
size_t Lv2StateLength(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < 12 || std::memcmp(bytes, kStateMagic, 4) != 0)
        return 0;
    uint32_t count = 0;
    std::memcpy(&count, bytes + 4, 4);
    // Dividing the space left, rather than multiplying the count, keeps a huge count from
    // overflowing. It also guarantees that the length field read next lies within the bytes.
    if (count > (size - 12) / 4)
        return 0;
    uint32_t length = 0;
    std::memcpy(&length, bytes + 8 + 4 * size_t{count}, 4);
    if (length > size - 12 - 4 * size_t{count})
        return 0;
    return 12 + 4 * size_t{count} + length;
}

// Takes over the control values, then the plug-in's inner state. Bytes that Lv2StateLength rejects
// change nothing. Both steps alter what a run reads, so it must not overlap with Lv2Run on the
// same instance.
bool Lv2LoadState(Lv2Instance* instance, const uint8_t* bytes, size_t size)
{
    if (Lv2StateLength(bytes, size) == 0)
        return false;
    uint32_t count = 0;
    std::memcpy(&count, bytes + 4, 4);
    uint32_t length = 0;
    std::memcpy(&length, bytes + 8 + 4 * size_t{count}, 4);
    // Values are matched by position. Surplus ones in the image are ignored, and controls the
    // image does not reach keep their present value. The text is still found through the saved
    // count: 5 saved values put it at offset 32 even if the plug-in now has 3 controls.
    const size_t n = std::min<size_t>(count, instance->Values.size());
    std::memcpy(instance->Values.data(), bytes + 8, 4 * n);
    // Images saved while such ports were handed their unscaled bounds hold fractions of the rate,
    // which lie below the lowest frequency the port takes: they are taken as the fractions.
    for (size_t k = 0; k < n; ++k) {
        const Lv2ControlPort& c = instance->Desc.Controls[k];
        float& v = instance->Values[k];
        // With bounds of 48 and 24000 at 48000 Hz, a stored 0.25 is below 48 and not above 24000 /
        // 48000 = 0.5, so it becomes 12000; a stored 440 stays. With a minimum of 0, 0.25 is
        // itself within range and is left as it is.
        if (c.SampleRate && instance->Rate > 0.0 && v < c.Min && v <= c.Max / instance->Rate)
            v = static_cast<float>(v * instance->Rate);
    }
    if (length > 0 && instance->Desc.HasState && World) {
        const std::string text(reinterpret_cast<const char*>(bytes + 12 + 4 * size_t{count}), length);
        LilvState* state = lilv_state_new_from_string(World, &MapFeatureData, text.c_str());
        // The control values have already been replaced when this returns false.
        if (!state)
            return false;
        // No port setter is passed, because the control values came from the image's own part;
        // this restores the plug-in's inner state alone.
        lilv_state_restore(state, instance->Instance, nullptr, nullptr, 0, Features);
        lilv_state_free(state);
    }
    return true;
}

namespace {

// The nodes in the list are borrowed from `owner`, which the caller frees once it is done with
// them. The order of this list is what the index of Lv2ApplyPreset counts in.
std::vector<const LilvNode*> Presets(Lv2Instance* instance, LilvNodes*& owner)
{
    std::vector<const LilvNode*> list;
    owner = lilv_plugin_get_related(instance->Plugin, N.Preset);
    LILV_FOREACH (nodes, i, owner)
        list.push_back(lilv_nodes_get(owner, i));
    return list;
}

// Called by lilv for each port value in a preset. Values that are not a 32-bit atom Float, and
// symbols that match no control input, are passed over; the rest go straight into the memory the
// plug-in reads.
void SetPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    auto* instance = static_cast<Lv2Instance*>(user);
    if (size != 4 || type != MapUri(nullptr, "http://lv2plug.in/ns/ext/atom#Float"))
        return;
    for (size_t k = 0; k < instance->Desc.Controls.size(); ++k)
        if (instance->Desc.Controls[k].Symbol == symbol)
            std::memcpy(&instance->Values[k], value, 4);
}

} // namespace

// Gives one name per preset, falling back to the URI when there is no label, so that a position in
// the result is the index Lv2ApplyPreset expects.
std::vector<std::string> Lv2PresetNames(Lv2Instance* instance)
{
    std::vector<std::string> names;
    if (!World)
        return names;
    LilvNodes* owner = nullptr;
    for (const LilvNode* preset : Presets(instance, owner)) {
        // A preset's details usually lie in a file of their own that lilv reads on request;
        // without this the label may not be known yet.
        lilv_world_load_resource(World, preset);
        LilvNodes* labels = lilv_world_find_nodes(World, preset, N.Label, nullptr);
        names.push_back(labels && lilv_nodes_size(labels) ? lilv_node_as_string(lilv_nodes_get_first(labels))
                                                          : lilv_node_as_uri(preset));
        lilv_nodes_free(labels);
    }
    lilv_nodes_free(owner);
    return names;
}

// Restores the preset's port values through SetPortValue and any inner state through the plug-in.
// False for a closed world, an index out of range or a preset lilv cannot read as a state; true
// does not tell whether every value found its port.
bool Lv2ApplyPreset(Lv2Instance* instance, int32_t index)
{
    if (!World)
        return false;
    LilvNodes* owner = nullptr;
    const auto presets = Presets(instance, owner);
    bool ok = false;
    if (index >= 0 && static_cast<size_t>(index) < presets.size()) {
        lilv_world_load_resource(World, presets[index]);
        LilvState* state = lilv_state_new_from_world(World, &MapFeatureData, presets[index]);
        if (state) {
            lilv_state_restore(state, instance->Instance, SetPortValue, instance, 0, Features);
            lilv_state_free(state);
            ok = true;
        }
    }
    lilv_nodes_free(owner);
    return ok;
}
