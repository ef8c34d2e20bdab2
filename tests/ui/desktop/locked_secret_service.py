#!/usr/bin/python3
"""A Secret Service on the session bus whose keyring never opens.

It stands for a desktop keyring that asks for its password (a locked keyring, or the first use
of a new one): it holds no secret, and every secret it is given is answered with a prompt. With
no option nobody answers the prompt until the service gets SIGUSR1 or SIGTERM (the prompt is
then dismissed); with --dismiss the user dismisses each prompt at once. Each call it gets is
written as one line to the log file named on the command line, so a test can count what the
program asked of it.

Usage: locked_secret_service.py [--dismiss] LOG
"""
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = 'org.freedesktop.Secret.Service'
COLLECTION = 'org.freedesktop.Secret.Collection'
PROMPT = 'org.freedesktop.Secret.Prompt'
PROPERTIES = 'org.freedesktop.DBus.Properties'
ROOT = '/org/freedesktop/secrets'
LOGIN = ROOT + '/collection/login'
PROMPT_PATH = ROOT + '/prompt/p1'
SESSION = ROOT + '/session/s1'


class Log:
    def __init__(self, path):
        self.file = open(path, 'a', buffering=1)

    def __call__(self, line):
        self.file.write(line + '\n')


class Properties(dbus.service.Object):
    props = {}

    @dbus.service.method(PROPERTIES, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        return self.props.get(interface, {})[name]

    @dbus.service.method(PROPERTIES, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return dbus.Dictionary(self.props.get(interface, {}), signature='sv')

    @dbus.service.method(PROPERTIES, in_signature='ssv')
    def Set(self, interface, name, value):
        pass


class Service(Properties):
    def __init__(self, bus, log):
        super().__init__(bus, ROOT)
        self.log = log
        self.props = {SERVICE: {'Collections': dbus.Array([dbus.ObjectPath(LOGIN)],
                                                         signature='o')}}

    @dbus.service.method(SERVICE, in_signature='sv', out_signature='vo')
    def OpenSession(self, algorithm, _input):
        self.log('OpenSession ' + algorithm)
        if algorithm != 'plain':
            raise dbus.exceptions.DBusException(
                'only plain', name='org.freedesktop.DBus.Error.NotSupported')
        return dbus.String('', variant_level=1), dbus.ObjectPath(SESSION)

    @dbus.service.method(SERVICE, in_signature='a{ss}', out_signature='aoao')
    def SearchItems(self, attributes):
        self.log('SearchItems')
        return dbus.Array([], signature='o'), dbus.Array([], signature='o')

    @dbus.service.method(SERVICE, in_signature='ao', out_signature='aoo')
    def Unlock(self, objects):
        self.log('Unlock')
        return dbus.Array([], signature='o'), dbus.ObjectPath(PROMPT_PATH)

    @dbus.service.method(SERVICE, in_signature='ao', out_signature='aoo')
    def Lock(self, objects):
        return dbus.Array([], signature='o'), dbus.ObjectPath('/')

    @dbus.service.method(SERVICE, in_signature='aos', out_signature='a{o(oayays)}')
    def GetSecrets(self, items, session):
        return dbus.Dictionary({}, signature='o(oayays)')

    @dbus.service.method(SERVICE, in_signature='s', out_signature='o')
    def ReadAlias(self, name):
        self.log('ReadAlias ' + name)
        return dbus.ObjectPath(LOGIN)

    @dbus.service.method(SERVICE, in_signature='a{sv}s', out_signature='oo')
    def CreateCollection(self, properties, alias):
        self.log('CreateCollection')
        return dbus.ObjectPath('/'), dbus.ObjectPath(PROMPT_PATH)


class Collection(Properties):
    def __init__(self, bus, path, log):
        super().__init__(bus, path)
        self.log = log
        self.props = {COLLECTION: {'Items': dbus.Array([], signature='o'),
                                   'Label': 'Login', 'Locked': True,
                                   'Created': dbus.UInt64(0), 'Modified': dbus.UInt64(0)}}

    @dbus.service.method(COLLECTION, in_signature='a{sv}(oayays)b', out_signature='oo')
    def CreateItem(self, properties, secret, replace):
        self.log('CreateItem')
        return dbus.ObjectPath('/'), dbus.ObjectPath(PROMPT_PATH)

    @dbus.service.method(COLLECTION, in_signature='a{ss}', out_signature='ao')
    def SearchItems(self, attributes):
        return dbus.Array([], signature='o')

    @dbus.service.method(COLLECTION, out_signature='o')
    def Delete(self):
        return dbus.ObjectPath(PROMPT_PATH)


class Prompt(dbus.service.Object):
    def __init__(self, bus, log, dismiss_at_once):
        super().__init__(bus, PROMPT_PATH)
        self.log = log
        self.dismiss_at_once = dismiss_at_once
        self.open = 0

    @dbus.service.method(PROMPT, in_signature='s')
    def Prompt(self, window_id):
        # The keyring's password dialog would open here.
        self.log('Prompt')
        self.open += 1
        if self.dismiss_at_once:
            GLib.idle_add(self.dismiss_all)

    def dismiss_all(self):
        while self.open:
            self.open -= 1
            self.log('Dismissed')
            self.Completed(True, dbus.ObjectPath('/', variant_level=1))
        return False

    @dbus.service.method(PROMPT)
    def Dismiss(self):
        self.log('Dismiss')
        self.Completed(True, dbus.ObjectPath('/', variant_level=1))

    @dbus.service.signal(PROMPT, signature='bv')
    def Completed(self, dismissed, result):
        pass


class Session(dbus.service.Object):
    @dbus.service.method('org.freedesktop.Secret.Session')
    def Close(self):
        pass


def main():
    dismiss_at_once = '--dismiss' in sys.argv[1:]
    log = Log([a for a in sys.argv[1:] if a != '--dismiss'][0])
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    prompt = Prompt(bus, log, dismiss_at_once)
    keep = [Service(bus, log), Collection(bus, LOGIN, log),
            Collection(bus, ROOT + '/aliases/default', log), prompt, Session(bus, SESSION)]
    name = dbus.service.BusName('org.freedesktop.secrets', bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def dismiss():
        prompt.dismiss_all()
        return True

    def end():
        # The prompts still open are dismissed first: their waiting ends with the service.
        prompt.dismiss_all()
        bus.flush()
        loop.quit()
        return False

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, dismiss)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, end)
    log('ready')
    loop.run()
    del keep, name


if __name__ == '__main__':
    main()
