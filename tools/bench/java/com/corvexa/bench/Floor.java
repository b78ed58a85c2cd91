package com.corvexa.bench;

import com.corvexa.common.sanutil.PropertyCollection;
import java.nio.ByteBuffer;

/** The natives of the benchmark's own library (tools/bench/floor.cpp). */
final class Floor {
    private Floor() {}

    /**
     * Publishes count pairs packed in a direct buffer (per pair: collection
     * number 0-2, key, 0, value, 0) with the bare JNI sequence; returns the
     * number published, -1 when the buffer or the class cannot be had.
     */
    static native int publish(PropertyCollection[] collections, ByteBuffer pairs, int count);

    /**
     * A replay of the vendor calls in journals (the simulated library's
     * journal lines, one text per library, in the order of libraries);
     * 0 when a line names a call the replay cannot make.
     */
    static native long prepareReplay(String[] libraries, String[] journals);

    /**
     * Loads each library, registers it, makes its recorded calls through
     * its entry points and unloads it; returns the calls made, -1 when a
     * library could not be loaded or registered.
     */
    static native int replay(long script);

    static native void freeReplay(long script);

    /** Bytes in use in the process's malloc heap (mallinfo2). */
    static native long mallocHeapBytes();
}
