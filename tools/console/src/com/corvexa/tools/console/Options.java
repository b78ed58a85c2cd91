package com.corvexa.tools.console;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import picocli.CommandLine;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Model.OptionSpec;
import picocli.CommandLine.Model.PositionalParamSpec;
import picocli.CommandLine.ParseResult;

/** The console's command line. */
final class Options {
    static final String VERSION = "1.3";

    static final String USAGE =
        "usage: console [OPTIONS]                      the inventory of every adapter and port\n"
        + "       console [OPTIONS] doctor               check the vendor library list the library reads\n"
        + "       console [OPTIONS] zoning show [--fabric WWN]\n"
        + "       console [OPTIONS] zoning activate --fabric WWN --file ZONESET.json [--dry-run] [--yes]\n"
        + "       console [OPTIONS] zoning deactivate --fabric WWN [--yes]\n"
        + "       console [OPTIONS] diff OLD.json        what changed since a saved --json inventory\n"
        + "       console [OPTIONS] watch [--interval N] [--count N]\n"
        + "options:\n"
        + "  --library PATH        the library to load (default: the build's test copy)\n"
        + "  --json                JSON instead of text (schemaVersion " + JsonOut.SCHEMA_VERSION + ")\n"
        + "  -v, --verbose         every attribute; doctor: comment and empty lines too\n"
        + "  --trace N             the library's trace level, 0 to 100; the trace goes to standard error\n"
        + "  --adapter NAME|INDEX  only that adapter\n"
        + "  --port WWN            only that local port\n"
        + "  --fabric WWN          only ports on that fabric; zoning: the fabric to show or change\n"
        + "  --target WWN          only that remote port (its port or node WWN)\n"
        + "  --lun N               only units with that LUN number\n"
        + "  --csv                 the unit table as CSV, one unit a line\n"
        + "  --wwn-format F        WWNs in text and CSV as colon (21:00:...) or plain (default)\n"
        + "  --interval N          watch: seconds between walks (default 10)\n"
        + "  --count N             watch: stop after N walks (default: never)\n"
        + "  --list FILE           doctor: read FILE (for a library this build did not make)\n"
        + "                        doctor passes any other argument on to its helper unchanged\n"
        + "  --file ZONESET.json   zoning activate: the zone set, checked completely before anything is sent\n"
        + "  --dry-run             zoning activate: show what would be sent and what it changes; send nothing\n"
        + "  --yes                 zoning: change the fabric without asking (asked only on a terminal)\n"
        + "  --version             the console's version and JSON schema version\n"
        + "  -h, --help            this text\n"
        + "WWNs: 16 hex digits in either case, optionally after 0x, or 8 two-digit bytes joined by ':' or '-'.\n"
        + "exit codes:\n"
        + "  0  done\n"
        + "  1  the library refused a request (a native returned -1); diff: something changed\n"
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
    /** What doctor passes on to its helper, in the order given. */
    List<String> helperArgs = new ArrayList<>();
    String list;
    String zoningAction;
    String fabric;
    String zoneSetFile;
    String adapter;
    String port;
    String target;
    Long lun;
    boolean csv;
    boolean colonWwns;
    String diffFile;
    boolean watch;
    int interval = 10;
    Long count;
    boolean dryRun;
    boolean yes;
    boolean help;
    boolean version;

    // Every option, valued ones with their value's label; each command level
    // takes them all, so they can stand before or after the command words.
    private static final String[][] OPTIONS = {
        {"--library", "PATH"}, {"--json"}, {"-v", "--verbose"}, {"--trace", "N"}, {"--fabric", "WWN"},
        {"--file", "ZONESET.json"}, {"--adapter", "NAME|INDEX"}, {"--port", "WWN"}, {"--target", "WWN"},
        {"--lun", "N"}, {"--csv"}, {"--wwn-format", "colon|plain"}, {"--interval", "N"}, {"--count", "N"},
        {"--dry-run"}, {"--yes"}, {"--list", "FILE"}, {"-h", "--help"}, {"--version"}};

    private static CommandSpec command(String name) {
        CommandSpec spec = CommandSpec.create().name(name);
        for (String[] o : OPTIONS) {
            boolean valued = !o[o.length - 1].startsWith("-");
            String[] names = valued ? Arrays.copyOf(o, o.length - 1) : o;
            OptionSpec.Builder b = OptionSpec.builder(names);
            if (valued) {
                b.arity("1").paramLabel(o[o.length - 1]).type(String.class);
            } else {
                b.arity("0").type(boolean.class);
            }
            spec.addOption(b.build());
        }
        // A zone set file named "@x" is a file, not a list of arguments.
        spec.parser().expandAtFiles(false);
        return spec;
    }

    private static CommandLine commandLine() {
        CommandSpec root = command("console");
        CommandSpec doctor = command("doctor");
        // Whatever doctor does not know goes to its helper unchanged, in order,
        // so that new helper options need nothing here.
        doctor.addPositional(PositionalParamSpec.builder().arity("0..*").type(String[].class)
                             .paramLabel("HELPER-ARGS").build());
        doctor.parser().unmatchedOptionsArePositionalParams(true);
        root.addSubcommand("doctor", doctor);
        CommandSpec zoning = command("zoning");
        for (String action : new String[] {"show", "activate", "deactivate"}) {
            zoning.addSubcommand(action, command(action));
        }
        root.addSubcommand("zoning", zoning);
        CommandSpec diff = command("diff");
        diff.addPositional(PositionalParamSpec.builder().arity("1").type(String.class).paramLabel("OLD.json").build());
        root.addSubcommand("diff", diff);
        root.addSubcommand("watch", command("watch"));
        return new CommandLine(root);
    }

    static Options parse(String[] args) throws UsageError {
        ParseResult parsed;
        try {
            parsed = commandLine().parseArgs(args);
        } catch (CommandLine.UnmatchedArgumentException e) {
            String where = e.getCommandLine().getCommandName();
            if (where.equals("zoning")) {
                throw new UsageError("zoning takes show, activate or deactivate");
            }
            List<String> unmatched = e.getUnmatched();
            throw new UsageError("unknown argument " + (unmatched.isEmpty() ? "" : unmatched.get(0)));
        } catch (CommandLine.OverwrittenOptionException e) {
            Object o = e.getOverwritten();
            String name = o instanceof OptionSpec ? ((OptionSpec) o).longestName() : String.valueOf(o);
            throw new UsageError(name + " is given twice; it takes one value");
        } catch (CommandLine.MissingParameterException e) {
            List<?> missing = e.getMissing();
            Object first = missing.isEmpty() ? null : missing.get(0);
            String what = first instanceof OptionSpec ? ((OptionSpec) first).longestName() + " needs a value"
                          : e.getCommandLine().getCommandName() + " needs " + paramLabel(first);
            throw new UsageError(what);
        } catch (CommandLine.ParameterException e) {
            throw new UsageError(e.getMessage());
        }
        // The levels: console, then its command, then the zoning action.
        List<ParseResult> levels = new ArrayList<>();
        for (ParseResult r = parsed; r != null; r = r.hasSubcommand() ? r.subcommand() : null) {
            levels.add(r);
        }
        Map<String, String> given = new LinkedHashMap<>();
        for (ParseResult r : levels) {
            for (OptionSpec o : r.matchedOptions()) {
                String name = o.longestName();
                if (given.containsKey(name)) {
                    throw new UsageError(name + " is given twice; it takes one value");
                }
                given.put(name, o.type() == boolean.class ? "" : String.valueOf(o.<Object>getValue()));
            }
        }
        Options o = new Options();
        o.help = given.containsKey("--help");
        o.version = given.containsKey("--version");
        if (o.help || o.version) {
            return o;
        }
        List<String> words = new ArrayList<>();
        for (ParseResult r : levels.subList(1, levels.size())) {
            words.add(r.commandSpec().name());
        }
        o.fill(given);
        if (!words.isEmpty()) {
            ParseResult sub = levels.get(1);
            switch (words.get(0)) {
                case "doctor":
                    o.doctor = true;
                    o.helperArgs.addAll(Arrays.asList(sub.matchedPositionalValue(0, new String[0])));
                    break;
                case "zoning":
                    if (words.size() < 2) {
                        throw new UsageError("zoning takes show, activate or deactivate");
                    }
                    o.zoningAction = words.get(1);
                    break;
                case "diff":
                    o.diffFile = sub.matchedPositionalValue(0, (String) null);
                    if (o.diffFile == null) {
                        throw new UsageError("diff needs OLD.json, an inventory saved with --json");
                    }
                    break;
                default:
                    o.watch = true;
                    break;
            }
        }
        o.check();
        return o;
    }

    private static String paramLabel(Object spec) {
        return spec instanceof PositionalParamSpec ? ((PositionalParamSpec) spec).paramLabel() : "a value";
    }

    private void fill(Map<String, String> given) throws UsageError {
        library = given.getOrDefault("--library", library);
        json = given.containsKey("--json");
        verbose = given.containsKey("--verbose");
        csv = given.containsKey("--csv");
        dryRun = given.containsKey("--dry-run");
        yes = given.containsKey("--yes");
        list = given.get("--list");
        zoneSetFile = given.get("--file");
        adapter = given.get("--adapter");
        if (given.containsKey("--trace")) {
            trace = (int) number("--trace", given.get("--trace"), 0, 100);
        }
        if (given.containsKey("--fabric")) {
            fabric = wwn(given.get("--fabric"), "--fabric");
        }
        if (given.containsKey("--port")) {
            port = wwn(given.get("--port"), "--port");
        }
        if (given.containsKey("--target")) {
            target = wwn(given.get("--target"), "--target");
        }
        if (given.containsKey("--lun")) {
            lun = number("--lun", given.get("--lun"), 0, 0xFFFFFFFFL);
        }
        if (given.containsKey("--interval")) {
            interval = (int) number("--interval", given.get("--interval"), 1, 86400);
        }
        if (given.containsKey("--count")) {
            count = number("--count", given.get("--count"), 1, Integer.MAX_VALUE);
        }
        String format = given.get("--wwn-format");
        if (format != null && !format.matches("colon|plain")) {
            throw new UsageError("--wwn-format takes colon or plain, not '" + format + "'");
        }
        colonWwns = "colon".equals(format);
        watchOption = given.containsKey("--interval") ? "--interval" : given.containsKey("--count") ? "--count" : null;
    }

    /** --interval or --count when given: only watch takes them, checked once the command is known. */
    private String watchOption;

    private void check() throws UsageError {
        if (library.isEmpty()) {
            throw new UsageError("no library given (--library PATH)");
        }
        if (watchOption != null && !watch) {
            throw new UsageError(watchOption + " is for watch");
        }
        if (list != null && !doctor) {
            throw new UsageError("--list is for doctor");
        }
        boolean inventory = !doctor && zoningAction == null;
        if (!inventory && (target != null || lun != null || csv)) {
            throw new UsageError("--target, --lun and --csv are for the inventory, diff and watch");
        }
        if (csv && (json || verbose || diffFile != null)) {
            throw new UsageError("--csv is the unit table alone: not with --json, -v or diff");
        }
        if (diffFile != null && json) {
            throw new UsageError("diff prints its own lines; --json is for the inventory, doctor and zoning show");
        }
        if (zoningAction != null) {
            zoningArguments(this);
        } else if (zoneSetFile != null || dryRun || yes) {
            throw new UsageError("--file, --dry-run and --yes are for zoning");
        }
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

    /** A decimal number from min to max; anything else (signs, blanks, other digits) is refused. */
    private static long number(String option, String text, long min, long max) throws UsageError {
        if (text.matches("[0-9]{1,10}")) {
            long n = Long.parseLong(text);
            if (n >= min && n <= max) {
                return n;
            }
        }
        throw new UsageError(option + " takes a number from " + min + " to " + max + ", not '" + text + "'");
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
