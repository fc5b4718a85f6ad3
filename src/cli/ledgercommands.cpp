#include "clicommand.h"

QList<CliCommand> ledgerCommands()
{
    return {};
}
