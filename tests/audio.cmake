# Audio: recorder, WAV container, volume ducker, and their PulseAudio platform layer.
talvo_test(recorder_test LABEL unit SOURCES unit/recorder_test.cpp LIBS PkgConfig::SOXR)
talvo_test(wav_test LABEL unit SOURCES unit/wav_test.cpp)
talvo_test(volume_ducker_test LABEL unit SOURCES unit/volume_ducker_test.cpp)
talvo_test(pulse_audio_test LABEL "integration;threaded" SERVICES pulse SOURCES integration/pulse_audio_test.cpp TIMEOUT 60)
talvo_test(pulse_hung_test LABEL "integration;threaded" SERVICES pulse SOURCES integration/pulse_hung_test.cpp TIMEOUT 60)
talvo_test(pulse_loss_test LABEL "integration;threaded" SERVICES pulse SOURCES integration/pulse_loss_test.cpp TIMEOUT 60)
talvo_test(termination_restore_test LABEL unit SOURCES unit/termination_restore_test.cpp QT)
talvo_test(microphone_choice_test LABEL "integration;threaded" QT SERVICES pulse SOURCES integration/microphone_choice_test.cpp LIBS PkgConfig::SOXR TIMEOUT 120)
