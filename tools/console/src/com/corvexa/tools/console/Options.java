package com.corvexa.tools.console;

/** The console's command line. */
final class Options {
    static final String VERSION = "1.2";

    static final String USAGE =
        "usage: console [OPTIONS]                      the inventory of every adapter and port\n"
        + "       console [OPTIONS] doctor               check the vendor library list the library reads\n"
        + "       console [OPTIONS] zoning show [--fabric WWN]\n"
        + "       console [OPTIONS] zoning activate --fabric WWN --file ZONESET.json [--dry-run] [--yes]\n"
        + "       console [OPTIONS] zoning deactivate --fabric WWN [--yes]\n"
        + "options:\n"
        + "  --library PATH        the library to load (default: the build's test copy)\n"
        + "  --json                JSON instead of text (schemaVersion " + JsonOut.SCHEMA_VERSION + ")\n"
        + "  -v, --verbose         every attribute; doctor: comment and empty lines too\n"
        + "  --trace N             the library's trace level, 0 to 100; the trace goes to standard error\n"
        + "  --adapter NAME|INDEX  only that adapter\n"
        + "  --port WWN            only that local port\n"
        + "  --fabric WWN          only ports on that fabric; zoning: the fabric to show or change\n"
        + "  --list FILE           doctor: read FILE (for a library this build did not make)\n"
        + "  --file ZONESET.json   zoning activate: the zone set, checked completely before anything is sent\n"
        + "  --dry-run             zoning activate: show what would be sent and what it changes; send nothing\n"
        + "  --yes                 zoning: change the fabric without asking (asked only on a terminal)\n"
        + "  --version             the console's version and JSON schema version\n"
        + "  -h, --help            this text\n"
        + "WWNs: 16 hex digits in either case, optionally after 0x, or 8 two-digit bytes joined by ':' or '-'.\n"
        + "exit codes:\n"
        + "  0  done\n"
        + "  1  the library refused a request (a native returned -1)\n"
        + "  2  bad arguments\n"
        + "  3  the library cannot be loaded\n"
        + "  4  the library does not hold the natives\n"
        + "  5  the output cannot be written\n"
        + "  6  doctor: the vendor library list has a problem\n"
        + "  7  the doctor helper cannot be run\n"
        + "  8  the filters match nothing\n"
        + "  9  the change was not confirmed\n";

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
    boolean dryRun;
    boolean yes;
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
                    o.fabric = wwn(value(args, ++i, a), a);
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
                case "--dry-run":
                    o.dryRun = true;
                    break;
                case "--yes":
                    o.yes = true;
                    break;
                case "--list":
                    o.list = value(args, ++i, a);
                    break;
                case "doctor":
                    o.doctor = true;
                    break;
                case "zoning":
                    o.zoningAction = value(args, ++i, a);
                    if (!o.zoningAction.matches("show|activate|deactivate")) {
                        throw new UsageError("zoning takes show, activate or deactivate");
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
            zoningArguments(o);
        } else if (o.zoneSetFile != null || o.dryRun || o.yes) {
            throw new UsageError("--file, --dry-run and --yes are for zoning");
        }
        return o;
    }

    private static void zoningArguments(Options o) throws UsageError {
        String action = o.zoningAction;
        if (o.adapter != null || o.port != null) {
            throw new UsageError("zoning " + action + " takes --fabric, not --adapter or --port");
        }
        if (action.equals("show")) {
            if (o.zoneSetFile != null || o.dryRun || o.yes) {
                throw new UsageError("zoning show takes only --fabric WWN");
            }
            return;
        }
        if (o.json) {
            throw new UsageError("--json is for the inventory, doctor and zoning show");
        }
        if (o.fabric == null) {
            throw new UsageError("zoning " + action + " needs --fabric WWN");
        }
        if (action.equals("activate") && o.zoneSetFile == null) {
            throw new UsageError("zoning activate needs --file ZONESET.json");
        }
        if (action.equals("deactivate") && (o.zoneSetFile != null || o.dryRun)) {
            throw new UsageError("zoning deactivate takes --fabric WWN and --yes only");
        }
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

    /** The library's WWN form (16 upper-case hex digits) of a pasted WWN (WwnText). */
    static String wwn(String text, String option) throws UsageError {
        String wwn = WwnText.normalize(text);
        if (wwn == null) {
            throw new UsageError(option + " takes a WWN of 16 hex digits, not '" + text + "'");
        }
        return wwn;
    }
}
