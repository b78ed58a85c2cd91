package com.corvexa.tools.console;

import java.util.Locale;

/** The console's command line. */
final class Options {
    static final String VERSION = "1.1";

    static final String USAGE =
        "usage: console [OPTIONS]                      the inventory of every adapter and port\n"
        + "       console [OPTIONS] doctor               check the vendor library list the library reads\n"
        + "       console [OPTIONS] zoning activate --fabric WWN --file ZONESET.json\n"
        + "       console [OPTIONS] zoning deactivate --fabric WWN\n"
        + "options:\n"
        + "  --library PATH        the library to load (default: the build's test copy)\n"
        + "  --json                JSON instead of text (schemaVersion " + JsonOut.SCHEMA_VERSION + ")\n"
        + "  -v, --verbose         every attribute; doctor: comment and empty lines too\n"
        + "  --trace N             the library's trace level, 0 to 100; the trace goes to standard error\n"
        + "  --adapter NAME|INDEX  only that adapter\n"
        + "  --port WWN            only that local port\n"
        + "  --fabric WWN          only ports on that fabric (zoning: the fabric to change, as given)\n"
        + "  --list FILE           doctor: read FILE (for a library this build did not make)\n"
        + "  --version             the console's version and JSON schema version\n"
        + "  -h, --help            this text\n"
        + "WWNs: 16 hex digits, any case, with or without ':' or '-' between bytes, optional 0x.\n"
        + "exit codes:\n"
        + "  0  done\n"
        + "  1  the library refused a request (a native returned -1)\n"
        + "  2  bad arguments\n"
        + "  3  the library cannot be loaded\n"
        + "  4  the library does not hold the natives\n"
        + "  5  the output cannot be written\n"
        + "  6  doctor: the vendor library list has a problem\n"
        + "  7  the doctor helper cannot be run\n"
        + "  8  the filters match nothing\n";

    static final class UsageError extends Exception {
        private static final long serialVersionUID = 1L;

        UsageError(String message) {
            super(message);
        }
    }

    String library = System.getProperty("cxsniahba.library", "");
    boolean json;
    boolean verbose;
    Integer trace;
    boolean doctor;
    String list;
    String zoningAction;
    String fabric;
    String zoneSetFile;
    String adapter;
    String port;
    boolean help;
    boolean version;

    static Options parse(String[] args) throws UsageError {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            switch (a) {
                case "--library":
                    o.library = value(args, ++i, a);
                    break;
                case "--json":
                    o.json = true;
                    break;
                case "-v":
                case "--verbose":
                    o.verbose = true;
                    break;
                case "--trace":
                    o.trace = traceLevel(value(args, ++i, a));
                    break;
                case "--fabric":
                    o.fabric = value(args, ++i, a);
                    break;
                case "--file":
                    o.zoneSetFile = value(args, ++i, a);
                    break;
                case "--adapter":
                    o.adapter = value(args, ++i, a);
                    break;
                case "--port":
                    o.port = wwn(value(args, ++i, a), a);
                    break;
                case "--list":
                    o.list = value(args, ++i, a);
                    break;
                case "doctor":
                    o.doctor = true;
                    break;
                case "zoning":
                    o.zoningAction = value(args, ++i, a);
                    if (!o.zoningAction.equals("activate") && !o.zoningAction.equals("deactivate")) {
                        throw new UsageError("zoning takes activate or deactivate");
                    }
                    break;
                case "-h":
                case "--help":
                    o.help = true;
                    return o;
                case "--version":
                    o.version = true;
                    return o;
                default:
                    throw new UsageError("unknown argument " + a);
            }
        }
        if (o.library.isEmpty()) {
            throw new UsageError("no library given (--library PATH)");
        }
        if (o.doctor && o.zoningAction != null) {
            throw new UsageError("doctor and zoning do not go together");
        }
        if (o.list != null && !o.doctor) {
            throw new UsageError("--list is for doctor");
        }
        if (o.zoningAction != null) {
            if (o.fabric == null) {
                throw new UsageError("zoning " + o.zoningAction + " needs --fabric WWN");
            }
            if (o.zoningAction.equals("activate") && o.zoneSetFile == null) {
                throw new UsageError("zoning activate needs --file ZONESET.json");
            }
        } else if (o.fabric != null) {
            o.fabric = wwn(o.fabric, "--fabric");
        }
        return o;
    }

    private static String value(String[] args, int i, String option) throws UsageError {
        if (i >= args.length) {
            throw new UsageError(option + " needs a value");
        }
        return args[i];
    }

    private static int traceLevel(String text) throws UsageError {
        try {
            int n = Integer.parseInt(text.trim());
            if (n >= 0 && n <= 100) {
                return n;
            }
        } catch (NumberFormatException e) {
            // reported below
        }
        throw new UsageError("--trace takes a number from 0 to 100, not '" + text + "'");
    }

    /** The library's WWN form (16 upper-case hex digits) of a pasted WWN. */
    static String wwn(String text, String option) throws UsageError {
        String t = text.trim();
        if (t.startsWith("0x") || t.startsWith("0X")) {
            t = t.substring(2);
        }
        t = t.replaceAll("[:\\-]", "").toUpperCase(Locale.ROOT);
        if (!t.matches("[0-9A-F]{16}")) {
            throw new UsageError(option + " takes a WWN of 16 hex digits, not '" + text + "'");
        }
        return t;
    }
}
