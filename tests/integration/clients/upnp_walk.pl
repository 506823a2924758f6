#!/usr/bin/perl
# A control point on Net::UPnP: finds the media server whose friendly name ends with
# the given text by an M-SEARCH for upnp:rootdevice (MX 1), then browses from "0"
# down and prints one line per item: "ITEM<TAB>title<TAB>url". First line:
# "DEVICE<TAB>friendly name<TAB>UDN". Exit code 1 when no such server answered.
use strict;
use warnings;
use Net::UPnP::ControlPoint;
use Net::UPnP::AV::MediaServer;

my $suffix = shift @ARGV // ': Lumaro Digital Media Server';
my $cp = Net::UPnP::ControlPoint->new();
my ($server) = grep { $_->getfriendlyname() =~ /\Q$suffix\E$/ } $cp->search(st => 'upnp:rootdevice', mx => 1);
exit 1 unless $server;
print join("\t", 'DEVICE', $server->getfriendlyname(), $server->getudn()), "\n";

my $media = Net::UPnP::AV::MediaServer->new();
$media->setdevice($server);
my @pending = ('0');
my %seen;
while (@pending) {
    my $id = shift @pending;
    next if $seen{$id}++;
    foreach my $content ($media->getcontentlist(ObjectID => $id)) {
        if ($content->isitem()) {
            print join("\t", 'ITEM', $content->gettitle(), $content->geturl()), "\n";
        } else {
            push @pending, $content->getid();
        }
    }
}
