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

extern "C" AEffect* juceVSTPluginMain (audioMasterCallback host);

namespace
{
    // JUCE's dispatcher: one function for every effect it makes.
    std::atomic<AEffectDispatcherProc> juceDispatcher { nullptr };

    // The instances' windows, by effect. Used only by the editor's opcodes
    // and effClose, never by the audio thread.
    std::mutex windowsLock;
    std::map<const AEffect*, std::unique_ptr<EditorHostWindow>> windows;

    EditorHostWindow& windowFor (const AEffect* effect)
    {
        const std::lock_guard<std::mutex> guard (windowsLock);
        auto& window = windows[effect];
        if (window == nullptr)
            window = std::make_unique<EditorHostWindow>();
        return *window;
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

        window.showIn ((std::uint32_t) reinterpret_cast<std::uintptr_t> (hostWindow), width, height);
        return opened;
    }

    VstIntPtr dispatch (AEffect* effect, int opcode, int index, VstIntPtr value, void* const ptr, float opt)
    {
        const auto forward = juceDispatcher.load();

        switch (opcode)
        {
            case effEditOpen:
                return openEditor (effect, index, value, ptr, opt);

            case effEditClose:
            {
                // JUCE destroys the editor's window inside ours; ours leaves
                // the host's window before the host destroys that.
                const auto result = forward (effect, opcode, index, value, ptr, opt);
                windowFor (effect).withdraw();
                return result;
            }

            case effClose:
            {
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
