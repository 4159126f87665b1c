// qhservice's process modes: the foreground server ("-a"), the service
// switches, and the service itself when systemd starts the program without
// arguments.
#pragma once

namespace qh {

// "-a": serves in the foreground until SIGTERM or SIGINT; SIGUSR1 pauses and
// SIGUSR2 continues. Writes var/qhservice.pid so that others can stop it.
// Without plug-ins ("-p"), their folders serve their files only.
int RunForeground(bool with_plugins = true);

// Every other command line; returns the process's exit status.
//   -i install and start the service   -d stop and remove it
//   -g start it                        -s stop it
//   -n run the service in the foreground without the service manager
//   -l trace to logs/svc.log           -r the test body (a beep every 2 s)
// A switch is "-" or "/" and one letter, any case. Without arguments the
// program is the service that systemd started (Type=notify).
int RunServiceCommandLine(int argc, char** argv);

}  // namespace qh
