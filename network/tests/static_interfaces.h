// The interface file the unit writes for the static set-up 10.0.0.5 /
// 255.255.255.0 / 10.0.0.1, byte for byte, with eth0's MAC address.
#pragma once

#include <string>

inline std::string staticInterfacesText(const std::string& mac)
{
    return "# /etc/network/interfaces -- configuration file ofr ifup/ifdown -- written by Vondrel application.\n"
           "auto lo\n"
           "iface lo inet loopback\n"
           "\n"
           "auto eth0\n"
           "iface eth0 inet static\n"
           "\taddress 10.0.0.5\n"
           "\tnetmask 255.255.255.0\n"
           "\tgateway 10.0.0.1\n"
           "\thwaddress ether " +
           mac +
           "\n"
           "auto eth0:radar\n"
           "iface eth0:radar inet static\n"
           "\taddress 192.168.0.2\n"
           "\tnetmask 255.255.0.0\n"
           "\tnetwork 192.168.0.0\n"
           "\tbroadcast 192.168.255.255\n";
}
