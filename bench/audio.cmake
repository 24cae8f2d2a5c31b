# Audio: what one captured block costs the recorder on the audio thread.
talvo_bench(recorder_append_bench SOURCES recorder_append_bench.cpp)
