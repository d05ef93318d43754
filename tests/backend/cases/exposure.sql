-- What the REST interface exposes, over every object in "public": a table or procedure added
-- later without its row rules or with the platform's blanket grants left in place fails here.

select test.expect_eq(
  (select string_agg(c.relname, ', ' order by c.relname) from pg_class c
    where c.relnamespace = 'public'::regnamespace and c.relkind = 'r' and not c.relrowsecurity),
  null, 'tables without row-level security');

-- Anonymous callers read the runtime configuration and nothing else.
select test.expect_eq(
  (select string_agg(format('%s:%s', c.relname, p.privilege_type), ', ' order by c.relname, p.privilege_type)
     from pg_class c, aclexplode(c.relacl) p
    where c.relnamespace = 'public'::regnamespace and p.grantee = 'anon'::regrole),
  'app_config:SELECT, app_releases:SELECT', 'table privileges of anon');

select test.expect_eq(
  (select string_agg(f.proname, ', ' order by f.proname) from pg_proc f
    where f.pronamespace = 'public'::regnamespace and has_function_privilege('anon', f.oid, 'execute')),
  'get_app_runtime_config', 'procedures anon may call');

-- The deletion code helpers belong to the edge function alone: a user calling them could mint a
-- proof without the e-mailed code.
select test.expect_eq(
  (select string_agg(f.proname, ', ' order by f.proname) from pg_proc f
    where f.pronamespace = 'public'::regnamespace and not has_function_privilege('authenticated', f.oid, 'execute')),
  'deletion_step_up_request, deletion_step_up_verify', 'procedures a signed-in user may not call');
select test.expect(has_function_privilege('service_role', 'public.deletion_step_up_verify(uuid, text)', 'execute'),
                   'the service role may verify deletion codes');

-- Procedures run as their owner, so each must pin its search path.
select test.expect_eq(
  (select string_agg(f.proname, ', ' order by f.proname) from pg_proc f
    where f.pronamespace = 'public'::regnamespace
      and (not f.prosecdef or not exists (select 1 from unnest(f.proconfig) c where c like 'search_path=%'))),
  null, 'procedures without security definer and a fixed search path');

select test.expect(not has_schema_privilege('authenticated', 'private', 'usage'), 'the private schema is closed');

select test.expect_eq(
  (select string_agg(tablename, ', ' order by tablename) from pg_publication_tables where pubname = 'supabase_realtime'),
  'app_config, app_releases, device_online_events, remote_play_commands', 'realtime tables');
