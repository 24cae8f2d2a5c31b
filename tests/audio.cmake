# Audio: recorder, WAV container, volume ducker, and their PulseAudio platform layer.
talvo_test(recorder_test LABEL unit SOURCES unit/recorder_test.cpp)
talvo_test(wav_test LABEL unit SOURCES unit/wav_test.cpp)
talvo_test(volume_ducker_test LABEL unit SOURCES unit/volume_ducker_test.cpp)
