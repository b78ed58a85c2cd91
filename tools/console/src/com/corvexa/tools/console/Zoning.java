package com.corvexa.tools.console;

import com.corvexa.server.discovery.snia.hbaapi.SHAImplementation;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The zoning commands: show the active zone sets, activate a zone set from a
 * checked file (or show what it would change), deactivate the active one.
 * They name fabrics the walk found, ask before a change on a terminal, and
 * say why the library or the zone server refused one.
 */
final class Zoning {
    /** The trace level a zoning request runs at while its trace is read back: its reasons are traced at 1 and 2. */
    static final int REASON_LEVEL = 2;

    private final SHAImplementation sha;
    private final Options options;
    private final LibraryTrace trace;
    private final Map<String, Inventory.Fabric> fabrics;

    Zoning(SHAImplementation sha, Options options, LibraryTrace trace, Map<String, Inventory.Fabric> fabrics) {
        this.sha = sha;
        this.options = options;
        this.trace = trace;
        this.fabrics = fabrics;
    }

    /**
     * Reads and checks a zone set file: every problem, with its place, is one
     * line of the failure (exit 2), and several are summed up in a last one.
     */
    static ZoneSetFile read(String path) throws Console.Failure {
        try {
            return ZoneSetFile.read(path);
        } catch (IOException e) {
            throw new Console.Failure(Console.USAGE, "cannot read " + path + ": " + e.getMessage());
        } catch (ZoneSetFile.Invalid e) {
            List<String> lines = new ArrayList<>();
            for (String problem : e.problems) {
                lines.add(path + ": " + problem);
            }
            // One problem is one line; several are summed up after them.
            if (lines.size() > 1) {
                lines.add(path + ": " + lines.size() + " problems; nothing was sent");
            }
            throw new Console.Failure(Console.USAGE, lines);
        }
    }

    /** The active zone set of each fabric the walk found, or of the one --fabric names. */
    String show() throws Console.Failure {
        List<Inventory.Fabric> shown = new ArrayList<>();
        if (options.fabric != null) {
            shown.add(fabric());
        } else {
            shown.addAll(fabrics.values());
        }
        if (options.json) {
            return JsonOut.fabrics(shown);
        }
        if (shown.isEmpty()) {
            return "no fabric: no walked port named one\n";
        }
        StringBuilder sb = new StringBuilder();
        for (Inventory.Fabric f : shown) {
            sb.append(sb.length() == 0 ? "" : "\n").append(TextOut.fabricText(f));
        }
        return sb.toString();
    }

    String activate(ZoneSetFile zoneSet) throws Console.Failure {
        Inventory.Fabric target = fabric();
        List<Object> active = target.zoneSets.isEmpty() ? null : target.zoneSets.get(0);
        String plan = plan(zoneSet, target.name, active);
        if (options.dryRun) {
            return plan + "dry run: nothing was sent\n";
        }
        confirm(plan, "activate zone set " + zoneSet.name + " on fabric " + target.name + "?");
        Map<Object, Object> report = new HashMap<>();
        List<Object> request = zoneSet.request(target.name);
        String traced = traced(() -> sha.setActiveZoneSetNative(request, report));
        if (traced != null) {
            throw new Console.Failure(Console.REFUSED, "activation of zone set " + zoneSet.name + " refused for fabric "
                                      + target.name + ": " + traced);
        }
        String out = "activated zone set " + zoneSet.name + " on fabric " + target.name + "\n";
        Inventory.Fabric refreshed = Inventory.Fabric.fromReport(report);
        return refreshed == null ? out : out + TextOut.fabricText(refreshed);
    }

    String deactivate() throws Console.Failure {
        Inventory.Fabric target = fabric();
        String what = target.zoneSets.isEmpty() ? "no zone set is active on fabric " + target.name + "\n"
            : "the active zone set of fabric " + target.name + " is " + target.zoneSets.get(0).get(0) + "\n";
        confirm(what, "deactivate the active zone set of fabric " + target.name + "?");
        String traced = traced(() -> sha.setDeactiveZoneSetNative(target.name));
        if (traced != null) {
            throw new Console.Failure(Console.REFUSED, "deactivation refused for fabric " + target.name + ": " + traced);
        }
        return "deactivated the active zone set of fabric " + target.name + "\n";
    }

    /** What activation would send and what it changes against the active zone set (host form), as text. */
    static String plan(ZoneSetFile zoneSet, String fabric, List<?> active) {
        int members = 0;
        for (ZoneSetFile.Zone z : zoneSet.zones) {
            members += z.members.size();
        }
        StringBuilder sb = new StringBuilder();
        sb.append("zone set ").append(zoneSet.name).append(" for fabric ").append(fabric).append(": ")
            .append(count(zoneSet.zones.size(), "zone")).append(", ").append(count(members, "member")).append(", ")
            .append(zoneSet.encodedSize).append(" of ").append(ZoneSetFile.PAYLOAD_SIZE).append(" bytes\n");
        for (ZoneSetFile.Zone z : zoneSet.zones) {
            sb.append("  zone ").append(z.name).append('\n');
            for (String m : z.members) {
                sb.append("    ").append(m).append('\n');
            }
        }
        sb.append(active == null || active.isEmpty() ? "against no active zone set:\n"
                  : "against the active zone set " + active.get(0) + ":\n");
        for (String line : zoneSet.differences(active)) {
            sb.append("  ").append(line).append('\n');
        }
        return sb.toString();
    }

    private static String count(int n, String what) {
        return n + " " + what + (n == 1 ? "" : "s");
    }

    /** The fabric --fabric names, if the walk found it. */
    private Inventory.Fabric fabric() throws Console.Failure {
        Inventory.Fabric f = fabrics.get(options.fabric);
        if (f == null) {
            throw new Console.Failure(Console.NO_MATCH, "no walked port is on fabric " + options.fabric + "; "
                                      + (fabrics.isEmpty() ? "the walk found no fabric"
                                         : "the walk found " + (fabrics.size() == 1 ? "fabric " : "fabrics ")
                                         + String.join(", ", fabrics.keySet())));
        }
        return f;
    }

    /**
     * On a terminal, unless --yes: shows what is about to change on standard
     * error and asks; anything but y or yes ends the command (exit 9). Never
     * asks when standard input is not a terminal (cxsniahba.stdin.tty).
     */
    private void confirm(String what, String question) throws Console.Failure {
        if (options.yes || !Boolean.getBoolean("cxsniahba.stdin.tty")) {
            return;
        }
        System.err.print(what + question + " [y/N] ");
        System.err.flush();
        String answer;
        try {
            answer = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8)).readLine();
        } catch (IOException e) {
            answer = null;
        }
        String a = answer == null ? "" : answer.trim().toLowerCase(Locale.ROOT);
        if (!a.equals("y") && !a.equals("yes")) {
            throw new Console.Failure(Console.NOT_CONFIRMED, "not confirmed: nothing was sent");
        }
    }

    interface Native {
        int call();
    }

    /**
     * Runs one zoning native. Null when it returned 0; otherwise why it was
     * refused, from its trace, read back at level 2 or the user's level if
     * higher (and shown too when the user asked for level 2 or more).
     */
    private String traced(Native call) throws Console.Failure {
        int level = options.trace == null ? 0 : options.trace;
        boolean raise = trace.readable() && level < REASON_LEVEL;
        trace.relay();
        if (raise) {
            sha.setInbandOptionNative("DEBUGLEVEL=" + REASON_LEVEL);
        }
        int status;
        try {
            status = call.call();
        } finally {
            if (raise) {
                sha.setInbandOptionNative("DEBUGLEVEL=" + level);
            }
        }
        String text = trace.take();
        if (!raise) {
            System.err.print(text);
            System.err.flush();
        }
        if (status == 0) {
            return null;
        }
        if (!trace.readable()) {
            return "the library's reason is in its trace (--trace 2)";
        }
        String why = reason(text);
        return why != null ? why : "no adapter on that fabric took the request, and the library traced no reason";
    }

    private static final Pattern REASON_CODE = Pattern.compile("\tReason Code   : 0x(\\p{XDigit}{2})   : (.*)");
    private static final Pattern EXPLANATION = Pattern.compile("\tExplanation   : 0x(\\p{XDigit}{2})   : (.*)");
    private static final Pattern HBA_STATUS = Pattern.compile("HbaStatus: (-?\\d+)");

    /**
     * The reasons a refused zoning request traced at levels 1 and 2, in the
     * order traced, or null: zone server rejects (reason and explanation),
     * the library's own error lines, a zone set over the zone limit, and HBA
     * failures of the CT request.
     */
    static String reason(String trace) {
        Set<String> reasons = new LinkedHashSet<>();
        String[] lines = trace.split("\n");
        for (int i = 0; i < lines.length; i++) {
            String line = lines[i];
            Matcher code = REASON_CODE.matcher(line);
            Matcher explanation = i + 1 < lines.length ? EXPLANATION.matcher(lines[i + 1]) : null;
            Matcher hba = HBA_STATUS.matcher(line);
            int error = line.indexOf(":Error: ");
            if (code.matches() && explanation != null && explanation.matches()) {
                reasons.add("the zone server rejected it: reason 0x" + code.group(1) + " " + code.group(2).trim()
                            + ", explanation 0x" + explanation.group(1) + " " + explanation.group(2).trim());
                i++;
            } else if (error >= 0) {
                reasons.add("the library said: " + line.substring(error + ":Error: ".length()).trim());
            } else if (line.contains("ZoneSet too large")) {
                reasons.add("the library said: the zone set has more than " + ZoneSetFile.MAX_ZONES + " zones");
            } else if (hba.matches()) {
                reasons.add("the vendor library failed the CT request (HBA status " + hba.group(1) + ")");
            }
        }
        return reasons.isEmpty() ? null : String.join("; ", reasons);
    }
}
