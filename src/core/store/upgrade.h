#pragma once

class Database;

// Brings any database made from the template to the program's current shape: tables and columns
// added when missing, their seed rows, and the indexes the program's lookups use. Every step first
// checks whether its work is done, so running it again changes nothing. It runs as one transaction:
// a failure leaves the file as it was.
void UpgradeSchema(Database &db);
