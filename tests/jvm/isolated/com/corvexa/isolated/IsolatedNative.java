package com.corvexa.isolated;

/** Its natives are bound by the test at run time; its loader sees no host class. */
public final class IsolatedNative {
    private IsolatedNative() {}

    public static native int run();
}
