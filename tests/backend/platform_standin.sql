-- TEST STAND-IN for the hosted platform, not part of the backend's migrations.
--
-- The smallest part of the platform that the migrations rely on, written for this test: the
-- three API roles, an auth schema with a users table and auth.uid() reading the caller from the
-- request's claims (set by the test as the REST server would), the blanket grants the platform
-- gives new objects in "public", and the realtime publication. Roles are cluster-wide and made
-- by the test runner before this file runs (roles.sql).

create schema auth;
grant usage on schema auth to anon, authenticated, service_role;

create table auth.users (
  id uuid primary key default gen_random_uuid(),
  email text unique,
  created_at timestamptz not null default now()
);

-- The caller's user id from the claims of the request; none for anonymous calls.
create function auth.uid()
returns uuid
language sql stable
as $$
  select nullif(nullif(current_setting('request.jwt.claims', true), '')::json ->> 'sub', '')::uuid
$$;

grant execute on function auth.uid() to anon, authenticated, service_role;

-- What the platform gives every new table and function in "public"; the migrations must take
-- back what the program should not have.
grant usage on schema public to anon, authenticated, service_role;
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges in schema public grant execute on functions to anon, authenticated, service_role;

create publication supabase_realtime;
