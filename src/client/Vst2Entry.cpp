// The plug-in's VST 2 entry point on Linux.
//
// JUCE's own entry (built as juceVSTPluginMain) makes the effect; this one
// hands it to the host with its dispatcher wrapped, so that the editor
// reaches the host's window inside the instance's EditorHostWindow. Only
// effEditOpen, effEditClose and effClose are looked at; every other opcode,
// those of the audio thread included, goes straight on to JUCE's dispatcher.

#include "EditorHostWindow.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

extern "C" AEffect* juceVSTPluginMain (audioMasterCallback host);

namespace
{
    // JUCE's dispatcher: one function for every effect it makes.
    std::atomic<AEffectDispatcherProc> juceDispatcher { nullptr };

    // The instances' windows, and the instances whose editor is open, by
    // effect. Used only by the editor's opcodes and effClose, never by the
    // audio thread.
    std::mutex windowsLock;
    std::map<const AEffect*, std::unique_ptr<EditorHostWindow>> windows;
    std::set<const AEffect*> openEditors;

    void setEditorOpen (const AEffect* effect, bool open)
    {
        const std::lock_guard<std::mutex> guard (windowsLock);
        if (open)
            openEditors.insert (effect);
        else
            openEditors.erase (effect);
    }

    bool isEditorOpen (const AEffect* effect)
    {
        const std::lock_guard<std::mutex> guard (windowsLock);
        return openEditors.count (effect) != 0;
    }

    EditorHostWindow& windowFor (const AEffect* effect)
    {
        const std::lock_guard<std::mutex> guard (windowsLock);
        auto& window = windows[effect];
        if (window == nullptr)
            window = std::make_unique<EditorHostWindow>();
        return *window;
    }

    // Null for an instance that has never opened its editor here.
    EditorHostWindow* existingWindowFor (const AEffect* effect)
    {
        const std::lock_guard<std::mutex> guard (windowsLock);
        const auto found = windows.find (effect);
        return found != windows.end() ? found->second.get() : nullptr;
    }

    VstIntPtr openEditor (AEffect* effect, int index, VstIntPtr value, void* hostWindow, float opt)
    {
        const auto forward = juceDispatcher.load();

        // No window from the host (the editor gets a window of its own), or
        // no display of ours: JUCE's window goes where the host said.
        if (hostWindow == nullptr)
            return forward (effect, effEditOpen, index, value, hostWindow, opt);

        auto& window = windowFor (effect);
        const auto ours = window.prepare();
        if (ours == 0)
            return forward (effect, effEditOpen, index, value, hostWindow, opt);

        const auto opened = forward (effect, effEditOpen, index, value, reinterpret_cast<void*> ((std::uintptr_t) ours), opt);
        if (opened == 0)
            return 0;

        ERect* bounds = nullptr;
        forward (effect, effEditGetRect, 0, 0, &bounds, 0.0f);
        const int width = bounds != nullptr ? bounds->right - bounds->left : 0;
        const int height = bounds != nullptr ? bounds->bottom - bounds->top : 0;

        // A host's window that cannot take ours (one that no longer exists,
        // say) could not take JUCE's either, and the errors of JUCE's
        // requests would reach the host's error handler: the editor is
        // closed again and the opening fails.
        if (! window.showIn ((std::uint32_t) reinterpret_cast<std::uintptr_t> (hostWindow), width, height))
        {
            forward (effect, effEditClose, 0, 0, nullptr, 0.0f);
            window.withdraw();
            return 0;
        }
        return opened;
    }

    VstIntPtr closeEditor (AEffect* effect, int index, VstIntPtr value, void* ptr, float opt)
    {
        // JUCE destroys the editor's window inside ours; ours leaves the
        // host's window before the host destroys that.
        const auto result = juceDispatcher.load() (effect, effEditClose, index, value, ptr, opt);
        if (auto* window = existingWindowFor (effect))
            window->withdraw();
        setEditorOpen (effect, false);
        return result;
    }

    VstIntPtr dispatch (AEffect* effect, int opcode, int index, VstIntPtr value, void* const ptr, float opt)
    {
        const auto forward = juceDispatcher.load();

        switch (opcode)
        {
            case effEditOpen:
            {
                const auto opened = openEditor (effect, index, value, ptr, opt);
                setEditorOpen (effect, opened != 0);
                return opened;
            }

            case effEditClose:
                return closeEditor (effect, index, value, ptr, opt);

            case effClose:
            {
                // A host may close the plug-in with its editor open. JUCE
                // would then delete the editor in the effect's destructor,
                // where the end of the host-driven event loop starts JUCE's
                // own message thread again while the editor's window is still
                // being torn down, and that thread may paint it meanwhile (a
                // crash, now and then). At effEditClose JUCE keeps the loop
                // until the editor is gone: the editor is closed that way
                // first.
                if (isEditorOpen (effect))
                    closeEditor (effect, 0, 0, nullptr, 0.0f);

                // The effect is deleted here; only its address is used after.
                const auto result = forward (effect, opcode, index, value, ptr, opt);
                std::unique_ptr<EditorHostWindow> window;
                {
                    const std::lock_guard<std::mutex> guard (windowsLock);
                    if (const auto found = windows.find (effect); found != windows.end())
                    {
                        window = std::move (found->second);
                        windows.erase (found);
                    }
                }
                return result;
            }

            default:
                return forward (effect, opcode, index, value, ptr, opt);
        }
    }
} // namespace

// The legacy entry "main" is bound to this one at link time.
extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback host)
{
    auto* effect = juceVSTPluginMain (host);
    if (effect == nullptr)
        return nullptr;

    juceDispatcher.store (effect->dispatcher);
    effect->dispatcher = dispatch;
    return effect;
}
