package com.corvexa.tools.console;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Properties;

/**
 * What the build recorded for the console (console.properties): the doctor
 * helper, and for each linked copy of the library the vendor library list
 * compiled into it.
 */
final class BuildInfo {
    /** The list a library copy reads; systemList for the deliverable's own list. */
    static final class ListOf {
        final String path;
        final boolean systemList;

        ListOf(String path, boolean systemList) {
            this.path = path;
            this.systemList = systemList;
        }
    }

    private final Properties p = new Properties();
    /** The folder of the properties file: an installed tree names its files relative to it. */
    private Path home;

    private BuildInfo() {}

    /** A recorded path, a relative one taken from the properties file's folder; null when not recorded. */
    private String path(String key) {
        String v = p.getProperty(key);
        if (v == null || v.isEmpty() || home == null || v.startsWith("/")) {
            return v;
        }
        return home.resolve(v).toString();
    }

    /** The recorded facts; empty when the file is not given or cannot be read. */
    static BuildInfo load() {
        BuildInfo info = new BuildInfo();
        String file = System.getProperty("cxsniahba.properties", "");
        if (!file.isEmpty()) {
            try (InputStream in = Files.newInputStream(Paths.get(file))) {
                info.p.load(in);
                info.home = Paths.get(file).toAbsolutePath().getParent();
            } catch (IOException e) {
                // no recorded facts: doctor then needs --list
            }
        }
        return info;
    }

    String doctor() {
        return path("doctor");
    }

    /** The list the library at libraryPath reads, or null when this build did not make it. */
    ListOf listOf(String libraryPath) {
        Path wanted = real(libraryPath);
        for (int i = 0; p.getProperty("library." + i + ".path") != null; i++) {
            if (wanted != null && wanted.equals(real(path("library." + i + ".path")))) {
                return new ListOf(p.getProperty("library." + i + ".list"),
                                  Boolean.parseBoolean(p.getProperty("library." + i + ".system")));
            }
        }
        return null;
    }

    /**
     * A list named on the command line. The deliverable's own list is checked
     * by the path the library reads; any other by its absolute path, since a
     * relative name is the caller's shorthand, not something the server's
     * working directory decides.
     */
    ListOf named(String listPath) {
        Path wanted = real(listPath);
        for (int i = 0; p.getProperty("library." + i + ".path") != null; i++) {
            String recorded = p.getProperty("library." + i + ".list");
            if (Boolean.parseBoolean(p.getProperty("library." + i + ".system")) && wanted != null
                && wanted.equals(real(recorded))) {
                return new ListOf(recorded, true);
            }
        }
        return new ListOf(absolute(listPath), false);
    }

    private static String absolute(String path) {
        try {
            return Paths.get(path).toAbsolutePath().toString();
        } catch (RuntimeException e) {
            return path;  // not a path this system can name; the doctor says why
        }
    }

    private static Path real(String path) {
        try {
            return Paths.get(path).toRealPath();
        } catch (IOException | RuntimeException e) {
            return null;
        }
    }
}
