#!/usr/bin/python3
"""Stand-ins for NetworkManager and BlueZ on a private system bus (DBUS_SYSTEM_BUS_ADDRESS), for the
tests of the system bus module. They answer the calls Orvex makes as the real services do, except that
an activation and the answer to an advertisement wait until the test says so.

Commands come one a line on standard input, and each gets one line on standard output:
  activate   the connections being activated come up (their device is then on the network)
  fail       the connections being activated go down
  disconnect the device leaves its network
  answer     the advertisements BlueZ has read are answered as registered
  power-off  the adapter's power goes off
  state      what the services were asked, as JSON ("watched": activations whose state a client read)
The process ends when its standard input closes."""

import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PROPERTIES = 'org.freedesktop.DBus.Properties'
NM = 'org.freedesktop.NetworkManager'
NM_PATH = '/org/freedesktop/NetworkManager'
DEVICE_PATH = NM_PATH + '/Devices/0'
ACTIVE = NM + '.Connection.Active'
ADAPTER_PATH = '/org/bluez/hci0'
ADVERTISING = 'org.bluez.LEAdvertisingManager1'

STATE_ACTIVATING = 1
STATE_ACTIVATED = 2
STATE_DEACTIVATED = 4


def plain(value):
    """A D-Bus value as JSON can hold it: byte arrays as hex text."""
    if isinstance(value, dbus.Array) and value.signature == 'y':
        return bytes(value).hex()
    if isinstance(value, (dbus.ByteArray, bytes)):
        return bytes(value).hex()
    if isinstance(value, dict):
        return {str(key): plain(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(item) for item in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (int, float)):
        return value
    return str(value)


class Exported(dbus.service.Object):
    """An object whose properties are read through org.freedesktop.DBus.Properties."""

    def __init__(self, bus, path, properties):
        super().__init__(bus, path)
        self.path = dbus.ObjectPath(path)
        self.properties = properties

    @dbus.service.method(PROPERTIES, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        return self.properties[interface][name]

    @dbus.service.method(PROPERTIES, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return dbus.Dictionary(self.properties.get(interface, {}), signature='sv')

    @dbus.service.signal(PROPERTIES, signature='sa{sv}as')
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def change(self, interface, name, value):
        self.properties[interface][name] = value
        self.PropertiesChanged(interface, dbus.Dictionary({name: value}, signature='sv'), dbus.Array([], signature='s'))


class SavedConnection(Exported):
    def __init__(self, bus, path, settings):
        super().__init__(bus, path, {})
        self.settings = settings

    def ssid(self):
        return bytes(self.settings.get('802-11-wireless', {}).get('ssid', [])).decode()

    @dbus.service.method(NM + '.Settings.Connection', out_signature='a{sa{sv}}')
    def GetSettings(self):
        secrets = {'psk', 'wep-key0'}
        return dbus.Dictionary({group: dbus.Dictionary({key: value for key, value in values.items() if key not in secrets}, signature='sv')
                                for group, values in self.settings.items()}, signature='sa{sv}')

    @dbus.service.method(NM + '.Settings.Connection', in_signature='a{sa{sv}}')
    def Update(self, settings):
        if settings.get('connection', {}).get('uuid') != self.settings['connection']['uuid']:
            raise dbus.exceptions.DBusException('the update changes the profile\'s uuid', name=NM + '.Settings.Connection.InvalidProperty')
        self.settings = settings


class ActiveConnection(Exported):
    def __init__(self, bus, path, connection):
        super().__init__(bus, path, {ACTIVE: {'State': dbus.UInt32(STATE_ACTIVATING), 'Connection': connection.path}})
        self.profile = connection
        self.watched = False

    @dbus.service.method(PROPERTIES, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        # A client that reads the state is watching the activation.
        if interface == ACTIVE and name == 'State':
            self.watched = True
        return self.properties[interface][name]

    @dbus.service.signal(ACTIVE, signature='uu')
    def StateChanged(self, state, reason):
        pass

    def finish(self, state):
        self.change(ACTIVE, 'State', dbus.UInt32(state))
        self.StateChanged(dbus.UInt32(state), dbus.UInt32(0))


class NetworkManager(Exported):
    def __init__(self, bus):
        super().__init__(bus, NM_PATH, {NM: {'Version': '1.42.4'}})
        self.bus = bus
        self.device = Exported(bus, DEVICE_PATH, {
            NM + '.Device': {'DeviceType': dbus.UInt32(2), 'Interface': 'wlan0'},
            NM + '.Device.Wireless': {'ActiveAccessPoint': dbus.ObjectPath('/')},
        })
        self.settings_object = Settings(bus, self)
        self.settings_list = []
        self.access_points = []
        self.activating = []
        self.activations = 0
        self.added = 0

    def add(self, settings):
        settings = {str(group): dict(values) for group, values in settings.items()}
        settings.setdefault('connection', {})['uuid'] = 'uuid-%d' % len(self.settings_list)
        connection = SavedConnection(self.bus, '%s/Settings/%d' % (NM_PATH, len(self.settings_list)), settings)
        self.settings_list.append(connection)
        self.added += 1
        return connection

    def activate(self, connection):
        self.activations += 1
        active = ActiveConnection(self.bus, '%s/ActiveConnection/%d' % (NM_PATH, self.activations), connection)
        self.activating.append(active)
        return active.path

    def finish_activations(self, state):
        count = len(self.activating)
        for active in self.activating:
            if state == STATE_ACTIVATED:
                ssid = active.profile.ssid().encode()
                point = Exported(self.bus, '%s/AccessPoint/%d' % (NM_PATH, len(self.access_points)),
                                 {NM + '.AccessPoint': {'Ssid': dbus.Array(ssid, signature='y')}})
                self.access_points.append(point)
                self.device.change(NM + '.Device.Wireless', 'ActiveAccessPoint', point.path)
            active.finish(state)
        self.activating = []
        return count

    @dbus.service.method(NM, out_signature='ao')
    def GetDevices(self):
        return dbus.Array([self.device.path], signature='o')

    @dbus.service.method(NM, in_signature='a{sa{sv}}oo', out_signature='oo')
    def AddAndActivateConnection(self, settings, device, specific):
        connection = self.add(settings)
        return connection.path, self.activate(connection)

    @dbus.service.method(NM, in_signature='ooo', out_signature='o')
    def ActivateConnection(self, connection, device, specific):
        for saved in self.settings_list:
            if saved.path == connection:
                return self.activate(saved)
        raise dbus.exceptions.DBusException('no such connection', name=NM + '.UnknownConnection')


class Settings(Exported):
    def __init__(self, bus, manager):
        super().__init__(bus, NM_PATH + '/Settings', {})
        self.manager = manager

    @dbus.service.method(NM + '.Settings', out_signature='ao')
    def ListConnections(self):
        return dbus.Array([saved.path for saved in self.manager.settings_list], signature='o')


class Adapter(Exported):
    def __init__(self, bus):
        super().__init__(bus, ADAPTER_PATH, {
            'org.bluez.Adapter1': {'Powered': dbus.Boolean(True), 'Address': '00:11:22:33:44:55'},
            ADVERTISING: {'ActiveInstances': dbus.Byte(0), 'SupportedInstances': dbus.Byte(5)},
        })
        self.bus = bus
        self.advertisements = []
        self.waiting = []
        self.unregistered = 0

    @dbus.service.method(ADVERTISING, in_signature='oa{sv}', sender_keyword='sender', async_callbacks=('reply', 'error'))
    def RegisterAdvertisement(self, path, options, sender, reply, error):
        # As BlueZ does: the advertisement's properties are read from its owner before the answer.
        owner = self.bus.get_object(sender, path, introspect=False)

        def read(properties):
            self.advertisements.append(plain(properties))
            self.waiting.append(reply)

        owner.GetAll('org.bluez.LEAdvertisement1', dbus_interface=PROPERTIES, reply_handler=read, error_handler=error)

    @dbus.service.method(ADVERTISING, in_signature='o')
    def UnregisterAdvertisement(self, path):
        self.unregistered += 1


class BlueZRoot(dbus.service.Object):
    def __init__(self, bus, adapter):
        super().__init__(bus, '/')
        self.adapter = adapter

    @dbus.service.method('org.freedesktop.DBus.ObjectManager', out_signature='a{oa{sa{sv}}}')
    def GetManagedObjects(self):
        return {self.adapter.path: self.adapter.properties}


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    names = [dbus.service.BusName(NM, bus), dbus.service.BusName('org.bluez', bus)]
    manager = NetworkManager(bus)
    adapter = Adapter(bus)
    root = BlueZRoot(bus, adapter)
    loop = GLib.MainLoop()

    def answer(text):
        sys.stdout.write(text + '\n')
        sys.stdout.flush()

    def command(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        word = line.strip()
        if word == 'activate':
            answer('activated %d' % manager.finish_activations(STATE_ACTIVATED))
        elif word == 'fail':
            answer('failed %d' % manager.finish_activations(STATE_DEACTIVATED))
        elif word == 'disconnect':
            manager.device.change(NM + '.Device.Wireless', 'ActiveAccessPoint', dbus.ObjectPath('/'))
            answer('disconnected')
        elif word == 'answer':
            waiting, adapter.waiting = adapter.waiting, []
            for reply in waiting:
                reply()
            answer('answered %d' % len(waiting))
        elif word == 'power-off':
            adapter.change('org.bluez.Adapter1', 'Powered', dbus.Boolean(False))
            answer('powered off')
        elif word == 'state':
            answer(json.dumps({
                'profiles': [plain(saved.settings) for saved in manager.settings_list],
                'added': manager.added,
                'activating': len(manager.activating),
                'watched': sum(1 for active in manager.activating if active.watched),
                'activations': manager.activations,
                'advertisements': adapter.advertisements,
                'waiting': len(adapter.waiting),
                'unregistered': adapter.unregistered,
            }))
        else:
            answer('unknown command: ' + word)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    answer('ready')
    loop.run()
    del names, root


if __name__ == '__main__':
    main()
