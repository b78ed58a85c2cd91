package com.corvexa.server.discovery.snia.hbaapi;

import com.corvexa.common.sanutil.PropertyCollection;
import java.util.List;
import java.util.Map;

/**
 * Test stand-in for the host class that declares the library's natives.
 * It loads nothing itself: the caller runs System.load with the library
 * under test first.
 */
public class SHAImplementation {
    @SuppressWarnings("rawtypes")
    public native int getAdaptersNative(List list);

    @SuppressWarnings("rawtypes")
    public native int updateNative(PropertyCollection adapterPc, PropertyCollection portPc, Object unused,
                                   PropertyCollection lunPc, Map fabricMap, String portWwn);

    public native int getVolumeAttrs(PropertyCollection pc);

    public native int setInbandOptionNative(String option);

    public native int setDeactiveZoneSetNative(String fabricName);

    @SuppressWarnings("rawtypes")
    public native int setActiveZoneSetNative(List zoneSetList, Map fabricMap);
}
