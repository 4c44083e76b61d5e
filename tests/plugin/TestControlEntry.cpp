// Factory of the test-control build of the plug-in: the same processor,
// plus a vendor-specific entry through which the test host stands in for the
// editor's controls (START, STOP, kit, switches, tempo, resolution).

#include "TestControl.h"

#include "../../src/processor/VorlekAudioProcessor.h"

#include <memory>

namespace
{
    // A processor that also answers the vendor-specific calls of the test host; every command
    // arrives through handleVstManufacturerSpecific, and the folder-dialog launcher is replaced as
    // soon as the object is built.
    class TestControlledProcessor : public VorlekAudioProcessor,
                                    public juce::VSTCallbackHandler
    {
    public:
        // No test answers a folder dialog: the kit-folder mode's dialog is
        // cancelled at once, so that it never opens a window.
        TestControlledProcessor()
        {
            launchKitFolderDialog = [] (KitFolderAnswer answer) { answer (juce::File()); };
        }

        // The command comes in value, its argument in opt, and audition's piece in ptr. Setters
        // return 1, getters return the value they read, and a foreign index, an unknown command or
        // a failed message-thread step gives 0.
        juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value, void* ptr, float opt) override
        {
            if (index != TestControl::index)
                return 0;

            constexpr auto relaxed = std::memory_order_relaxed;

            switch ((int) value)
            {
                case TestControl::start:
                {
                    // The lock keeps resetEngine from running during the audio callback; running
                    // is read under it, so an engine that is already running is not reset.
                    const juce::ScopedLock lock (getCallbackLock());
                    if (! running.load (relaxed))
                        resetEngine();
                    running.store (true, relaxed);
                    return 1;
                }
                case TestControl::stop:
                {
                    // running is cleared before the lock is waited for, and the reset then runs
                    // under it, in the order the header gives for STOP.
                    running.store (false, relaxed);
                    const juce::ScopedLock lock (getCallbackLock());
                    resetEngine();
                    return 1;
                }
                case TestControl::setKitMode:
                    // opt is truncated toward zero: 2.7 stores 2.
                    kitMode.store ((int) opt, relaxed);
                    return 1;
                case TestControl::setAutoKick:
                    autoKick.store (opt != 0.0f, relaxed);
                    return 1;
                case TestControl::setAutoSnare:
                    autoSnare.store (opt != 0.0f, relaxed);
                    return 1;
                case TestControl::setResolution:
                    resolution.store ((int) opt, relaxed);
                    // A reader that loads tempoChanged with acquire ordering and sees true also
                    // sees the resolution stored just before it.
                    tempoChanged.store (true, std::memory_order_release);
                    return 1;
                case TestControl::setPendingResolution:
                    // Unlike setResolution, this raises no tempoChanged flag.
                    pendingResolution.store ((int) opt, relaxed);
                    return 1;
                case TestControl::setTempo:
                    tempo.store ((double) opt, relaxed);
                    tempoChanged.store (true, std::memory_order_release);
                    return 1;
                case TestControl::setVolume:
                    volume.store ((double) opt, relaxed);
                    return 1;
                case TestControl::setBassEnabled:
                    bassEnabled.store (opt != 0.0f, relaxed);
                    return 1;
                case TestControl::bassSwitchClick:
                    // Flips whatever value is held, true to false or false to true, and asks for
                    // all-notes-off either way.
                    bassEnabled.store (! bassEnabled.load (relaxed), relaxed);
                    bassProcessor.allNotesOffPending.store (true, relaxed);
                    return 1;
                case TestControl::setVelocitySensitivity:
                    velocitySensitivity.store ((double) opt, relaxed);
                    return 1;
                case TestControl::setDynamicSensitivity:
                    dynamicSensitivity.store ((double) opt, relaxed);
                    return 1;
                case TestControl::audition:
                {
                    const juce::ScopedLock lock (getCallbackLock());
                    // The piece travels as the pointer's integer value: a ptr of 3 plays piece 3
                    // at velocity (int) opt.
                    playHit ((int) (juce::pointer_sized_int) ptr, (int) opt);
                    return 1;
                }
                case TestControl::useNativeKitFolderDialog:
                    launchKitFolderDialog = nullptr;
                    return 1;
                case TestControl::holdMessageThread:
                {
                    // The event is shared so the queued lambda keeps it alive after
                    // messageThreadRelease is reset; its 10 s wait lets the message thread go on
                    // even if no release comes. A second hold replaces the member, so an earlier
                    // hold then ends only by timeout.
                    auto released = std::make_shared<juce::WaitableEvent>();
                    messageThreadRelease = released;
                    return juce::MessageManager::callAsync ([released] { released->wait (10000); }) ? 1 : 0;
                }
                case TestControl::releaseMessageThread:
                    // Releasing when nothing is held does nothing and still returns 1.
                    if (messageThreadRelease != nullptr)
                        messageThreadRelease->signal();
                    messageThreadRelease = nullptr;
                    return 1;
                case TestControl::syncMessageThread:
                {
                    // The message queue runs in order: once this has run, so
                    // has everything posted before it.
                    auto done = std::make_shared<juce::WaitableEvent>();
                    if (! juce::MessageManager::callAsync ([done] { done->signal(); }))
                        return 0;
                    // The calling thread blocks until the lambda has run, or for 10 s, after which
                    // 0 is returned.
                    return done->wait (10000) ? 1 : 0;
                }
                case TestControl::isKitFolderDialogOpen:
                    return isKitFolderDialogOpen() ? 1 : 0;
                case TestControl::getVelocityAverage:
                    return velocityAverage;
                case TestControl::getStepLength:
                    // Scaled to keep three decimals: a stepLength of 0.1255 gives 125.
                    return (juce::pointer_sized_int) (stepLength * 1000.0);
                case TestControl::isRunning:
                    return running.load (relaxed) ? 1 : 0;
                case TestControl::isHostSynced:
                    return hostSynced.load (relaxed) ? 1 : 0;
                default:
                    return 0;
            }
        }

        // Every canDo query is answered 0.
        juce::pointer_sized_int handleVstPluginCanDo (juce::int32, juce::pointer_sized_int, void*, float) override { return 0; }

    private:
        // Event of the latest hold, signalled and cleared by releaseMessageThread.
        std::shared_ptr<juce::WaitableEvent> messageThreadRelease;
    };
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new TestControlledProcessor();
}
