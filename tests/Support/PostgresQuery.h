#pragma once
// A statement run on a test's private PostgreSQL cluster over a connection of its own, as a person
// at the database's prompt would: the first column of the first row it gives, or the error.

#include "PostgresCluster.h"

#include <libpq-fe.h>

#include <string>

inline std::string Query(const PostgresCluster& cluster, const std::string& sql)
{
  PGconn* connection = PQconnectdb(cluster.ConnectionString().c_str());
  PGresult* result = PQexec(connection, sql.c_str());
  ExecStatusType status = PQresultStatus(result);
  std::string text = status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? PQgetvalue(result, 0, 0)
                     : status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? ""
                                                                                : PQerrorMessage(connection);
  PQclear(result);
  PQfinish(connection);
  return text;
}
