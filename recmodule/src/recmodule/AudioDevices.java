package recmodule;

import java.util.ArrayList;
import java.util.List;

/**
 * The audio inputs the synthetic backend offers. Knob "devices": entries separated by ";", each
 * "id|name|Y or N" (controllable); an empty value means no device at all.
 */
final class AudioDevices {
    record Device(long id, String name, boolean controllable) {
    }

    static final String DEFAULT = "1|Microphone|Y;2|Line In|N";

    private AudioDevices() {
    }

    static List<Device> list(Knobs knobs) {
        List<Device> devices = new ArrayList<>();
        for (String entry : knobs.getRaw("devices", DEFAULT).split(";")) {
            String[] f = entry.split("\\|", -1);
            if (f.length < 2)
                continue;
            try {
                boolean controllable = f.length < 3 || f[2].trim().equalsIgnoreCase("Y");
                devices.add(new Device(Long.parseLong(f[0].trim()), f[1].trim(), controllable));
            } catch (NumberFormatException e) {
                // an entry without a numeric id is left out
            }
        }
        return devices;
    }

    static Device find(List<Device> devices, long id) {
        for (Device d : devices)
            if (d.id() == id)
                return d;
        return null;
    }
}
