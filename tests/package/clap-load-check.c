/* Loads a CLAP plug-in file the way a host does (dlopen, clap_entry, the plug-in factory) and
   checks that it creates, activates and processes one block of QRV-HMX07. The package check
   runs it on the installed file.
   usage: clap-load-check FILE.clap */
#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

static const char* wantedId = "audio.tovrinel.qrv-hmx07";

/* Offers the plug-in no host extensions, so it has to create and process with none. */
static const void* noExtension (const clap_host_t* host, const char* id)
{
    (void) host;
    (void) id;
    return NULL;
}
static void noRequest (const clap_host_t* host) { (void) host; }
/* An empty input event list: the block carries no events. */
static uint32_t noEvents (const clap_input_events_t* list)
{
    (void) list;
    return 0;
}
static const clap_event_header_t* noEvent (const clap_input_events_t* list, uint32_t index)
{
    (void) list;
    (void) index;
    return NULL;
}
/* Accepts and drops every output event, so each push the plug-in makes succeeds. */
static bool dropEvent (const clap_output_events_t* list, const clap_event_header_t* event)
{
    (void) list;
    (void) event;
    return true;
}

/* Returns 1 so that main can return it as the exit status. */
static int fail (const char* what)
{
    fprintf (stderr, "clap-load-check: %s\n", what);
    return 1;
}

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: clap-load-check FILE.clap");

    void* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL)
        return fail (dlerror());
    const clap_plugin_entry_t* entry = (const clap_plugin_entry_t*) dlsym (module, "clap_entry");
    /* The version is checked before init, and init is given the plug-in file's path. */
    if (entry == NULL || ! clap_version_is_compatible (entry->clap_version) || ! entry->init (argv[1]))
        return fail ("no usable clap_entry");

    const clap_plugin_factory_t* factory = (const clap_plugin_factory_t*) entry->get_factory (CLAP_PLUGIN_FACTORY_ID);
    /* The file must offer exactly one plug-in. */
    if (factory == NULL || factory->get_plugin_count (factory) != 1)
        return fail ("no plug-in factory with one plug-in");
    const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor (factory, 0);
    if (descriptor == NULL || strcmp (descriptor->id, wantedId) != 0)
        return fail ("the plug-in is not audio.tovrinel.qrv-hmx07");

    /* No host data and an empty URL. get_extension and the three request callbacks (restart,
       process, callback) are all no-ops. */
    const clap_host_t host = { CLAP_VERSION_INIT, NULL,      "clap-load-check", "QRV-HMX07 tests", "", "1",
                               noExtension,       noRequest, noRequest,         noRequest };
    const clap_plugin_t* plugin = factory->create_plugin (factory, &host, wantedId);
    if (plugin == NULL || ! plugin->init (plugin))
        return fail ("the plug-in could not be created");
    if (! plugin->activate (plugin, 48000.0, 1, 256) || ! plugin->start_processing (plugin))
        return fail ("the plug-in could not be activated");

    /* Static storage starts zeroed, so the input is silence. in and out share the same channel
       arrays, so the block is processed in place. */
    static float left[256], right[256];
    float* channels[2] = { left, right };
    clap_audio_buffer_t in = { channels, NULL, 2, 0, 0 };
    clap_audio_buffer_t out = { channels, NULL, 2, 0, 0 };
    const clap_input_events_t inEvents = { NULL, noEvents, noEvent };
    const clap_output_events_t outEvents = { NULL, dropEvent };
    /* Steady time 0 and 256 frames, with no transport, one input and one output buffer, and the
       empty event lists. */
    const clap_process_t process = { 0, 256, NULL, &in, &out, 1, 1, &inEvents, &outEvents };
    const clap_process_status status = plugin->process (plugin, &process);
    if (status != CLAP_PROCESS_ERROR)
        printf ("clap-load-check: %s %s (%s) loaded and processed from %s\n", descriptor->name, descriptor->version,
                descriptor->id, argv[1]);

    /* Teardown runs in reverse order of setup whatever the status was; the exit code is chosen
       only afterwards. */
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
    entry->deinit();
    dlclose (module);

    return status == CLAP_PROCESS_ERROR ? fail ("processing failed") : 0;
}
