package com.corvexa.test;

import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;

/**
 * Loads a class through a loader that sees only one directory and the
 * platform classes, so that the host stand-ins are not visible from the
 * natives of that class.
 */
public final class Isolation {
    private Isolation() {}

    public static Class<?> load(String directory, String className) throws Exception {
        URL[] urls = {new File(directory).toURI().toURL()};
        ClassLoader loader = new URLClassLoader(urls, ClassLoader.getPlatformClassLoader());
        return Class.forName(className, true, loader);
    }
}
