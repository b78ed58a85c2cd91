package com.corvexa.tools.console;

import com.corvexa.server.discovery.snia.hbaapi.SHAImplementation;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/** The zoning commands: activate a zone set from a file, deactivate the active one. */
final class Zoning {
    private final SHAImplementation sha;
    private final String fabric;

    Zoning(SHAImplementation sha, String fabric) {
        this.sha = sha;
        this.fabric = fabric;
    }

    /** What to print once the fabric took the change. */
    String deactivate() throws Console.Failure {
        if (sha.setDeactiveZoneSetNative(fabric) != 0) {
            throw new Console.Failure(Console.REFUSED, "deactivation refused for fabric " + fabric);
        }
        return "deactivated the active zone set of fabric " + fabric + "\n";
    }

    String activate(String zoneSetFile) throws Console.Failure {
        List<Object> request = zoneSetRequest(zoneSetFile);
        Map<Object, Object> report = new HashMap<>();
        if (sha.setActiveZoneSetNative(request, report) != 0) {
            throw new Console.Failure(Console.REFUSED, "activation refused for fabric " + fabric
                + " (no adapter on that fabric, more than 20 zones, or the zone server said no)");
        }
        String out = "activated zone set " + request.get(1) + " on fabric " + fabric + "\n";
        Inventory.Fabric refreshed = Inventory.Fabric.fromReport(report);
        return refreshed == null ? out : out + TextOut.fabricText(refreshed);
    }

    /** [fabric, zone set name, [zone, [members], zone, [members], ...]] from a zone set file. */
    private List<Object> zoneSetRequest(String zoneSetFile) throws Console.Failure {
        Object parsed;
        try {
            parsed = MiniJson.parse(new String(Files.readAllBytes(Paths.get(zoneSetFile)), StandardCharsets.UTF_8));
        } catch (IOException e) {
            throw new Console.Failure(Console.USAGE, "cannot read " + zoneSetFile + ": " + e.getMessage());
        } catch (IllegalArgumentException e) {
            throw new Console.Failure(Console.USAGE, zoneSetFile + ": " + e.getMessage());
        }
        if (!(parsed instanceof Map)) {
            throw new Console.Failure(Console.USAGE,
                                      zoneSetFile + ": expected an object {\"name\": ..., \"zones\": [...]}");
        }
        Map<?, ?> zs = (Map<?, ?>) parsed;
        if (!(zs.get("name") instanceof String) || !(zs.get("zones") instanceof List)) {
            throw new Console.Failure(Console.USAGE,
                                      zoneSetFile + ": a zone set needs a \"name\" text and a \"zones\" list");
        }
        List<Object> zones = new ArrayList<>();
        for (Object z : (List<?>) zs.get("zones")) {
            if (!(z instanceof Map) || !(((Map<?, ?>) z).get("name") instanceof String)) {
                throw new Console.Failure(Console.USAGE, zoneSetFile + ": every zone needs a \"name\" text");
            }
            Map<?, ?> zone = (Map<?, ?>) z;
            List<Object> members = new ArrayList<>();
            Object m = zone.get("members");
            if (m instanceof List) {
                for (Object member : (List<?>) m) {
                    members.add(String.valueOf(member));
                }
            }
            zones.add(zone.get("name"));
            zones.add(members);
        }
        List<Object> request = new ArrayList<>();
        request.add(fabric);
        request.add(zs.get("name"));
        request.add(zones);
        return request;
    }
}
