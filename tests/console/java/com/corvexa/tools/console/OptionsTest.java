package com.corvexa.tools.console;

/** The command line: where options may stand, what is refused, what doctor passes on. */
public final class OptionsTest {
    private static Options parse(String line) throws Options.UsageError {
        return Options.parse(line.isEmpty() ? new String[0] : line.split(" "));
    }

    private static String refusal(String line) {
        try {
            parse(line);
            return "accepted";
        } catch (Options.UsageError e) {
            return e.getMessage();
        }
    }

    public static void main(String[] args) throws Exception {
        System.setProperty("cxsniahba.library", "/lib/x.so");
        // Options on either side of the command words.
        Options o = parse("--json zoning show --fabric 10:00:00:05:1e:0a:00:00");
        Checks.same("zoning show", "show 100000051E0A0000 true", o.zoningAction + " " + o.fabric + " " + o.json);
        o = parse("diff old.json --target 0x5006016041e0a1b2 --lun 3");
        Checks.same("diff", "old.json 5006016041E0A1B2 3", o.diffFile + " " + o.target + " " + o.lun);
        o = parse("watch --interval 2 --count 5 --wwn-format colon");
        Checks.same("watch", "true 2 5 true", o.watch + " " + o.interval + " " + o.count + " " + o.colonWwns);
        // doctor keeps what it knows and passes the rest on, as given and in order.
        o = parse("-v doctor --load-as-root --json --some value ports");
        Checks.same("doctor", "true true true [--load-as-root, --some, value, ports]",
             o.doctor + " " + o.verbose + " " + o.json + " " + o.helperArgs);
        Checks.same("a file named @x", "@x", parse("zoning activate --fabric 100000051E0A0000 --file @x").zoneSetFile);

        String[][] refused = {
            {"--fabric 100000051E0A0000 --fabric 100000051E0B0000", "--fabric is given twice; it takes one value"},
            {"--json zoning show --json", "--json is given twice; it takes one value"},
            {"--library /a.so doctor --library /b.so", "--library is given twice; it takes one value"},
            {"--trace", "--trace needs a value"},
            {"--trace 1e2", "--trace takes a number from 0 to 100, not '1e2'"},
            {"--trace +5", "--trace takes a number from 0 to 100, not '+5'"},
            {"--lun -1", "--lun takes a number from 0 to 4294967295, not '-1'"},
            {"--count 5", "--count is for watch"},
            {"watch --interval 0", "--interval takes a number from 1 to 86400, not '0'"},
            {"--csv --json", "--csv is the unit table alone: not with --json, -v or diff"},
            {"doctor --target 5006016041E0A1B2", "--target, --lun and --csv are for the inventory, diff and watch"},
            {"zoning", "zoning takes show, activate or deactivate"},
            {"zoning frob", "zoning takes show, activate or deactivate"},
            {"diff", "diff needs OLD.json, an inventory saved with --json"},
            {"--bogus", "unknown argument --bogus"},
            {"--port 2100", "--port takes a WWN of 16 hex digits, not '2100'"},
        };
        for (String[] c : refused) {
            Checks.same("refused: " + c[0], c[1], refusal(c[0]));
        }
        Checks.report("option checks");
    }
}
