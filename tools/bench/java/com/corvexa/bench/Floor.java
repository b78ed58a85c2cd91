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

    /** Bytes in use in the process's malloc heap (mallinfo2). */
    static native long mallocHeapBytes();
}
