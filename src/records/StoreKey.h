#pragma once

// Which files of the state directory belong to a database. The journal and the plans are
// named by a hash of their key ("journal-<hash>.txt", "plan-<hash>-*") and carry the key in
// their first line. The key is what identifies the database on its server, so that another
// spelling of the same server ("localhost/5302", "127.0.0.1/5302") finds the same files.
// Files written under the configuration's spelling, the key of earlier versions, are taken
// over once; a small key file beside them maps that spelling to the key, for the readers
// that open no database.

#include <QString>

namespace records {

// The hash that names the files of `key`.
QString StoreKeyHash(const QString& key);

// Moves the files kept under `oldKey` to `newKey`: the journal when none is kept under
// `newKey` yet, and every plan (each file is one plan, named by its id). Each file gets the
// new key in its first line and the new key's name, whole or not at all; one whose first
// line names another key is left where it is. While the journal cannot move, nothing moves.
// False, with `failure` set, when something that should have moved could not; it stays
// under `oldKey`, untouched, for the next try.
bool AdoptStoreFiles(const QString& directory, const QString& oldKey, const QString& newKey, QString* failure = nullptr);

// Notes that the configuration's spelling `configuredKey` reaches the database of `storeKey`
// (written only when it changed). False when it could not be written.
bool RememberStoreKey(const QString& directory, const QString& configuredKey, const QString& storeKey);
// The key noted for `configuredKey`; `configuredKey` itself when none is noted (the files of
// a database not opened since, or never opened, are still kept under it).
QString RememberedStoreKey(const QString& directory, const QString& configuredKey);

} // namespace records
