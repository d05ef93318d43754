-- Sign-in and assertions for the case files, and the two users every case starts with. Each case
-- file runs as the superuser in its own copy of a database that has the stand-in, the migrations
-- and this file applied; a failed assertion raises "FAILED: <what>" and stops the file.

create schema test;
grant usage on schema test to public;

insert into auth.users (id, email) values
  ('a11ce000-0000-4000-8000-000000000001', 'alice@example.test'),
  ('b0b00000-0000-4000-8000-000000000002', 'bob@example.test');

create function test.alice() returns uuid language sql immutable
as $$ select 'a11ce000-0000-4000-8000-000000000001'::uuid $$;
create function test.bob() returns uuid language sql immutable
as $$ select 'b0b00000-0000-4000-8000-000000000002'::uuid $$;

-- Acts as the REST server does for a request: the role of the token and its claims.
create function test.act_as(p_role text, p_claims json) returns void language plpgsql
as $$
begin
  execute 'reset role';
  perform set_config('request.jwt.claims', p_claims::text, false);
  execute format('set role %I', p_role);
end
$$;

create function test.login(p_user uuid) returns void language sql
as $$ select test.act_as('authenticated', json_build_object('sub', p_user, 'role', 'authenticated')) $$;
-- Signed in through a given auth session (the token's "session_id" claim).
create function test.login_session(p_user uuid, p_session text) returns void language sql
as $$ select test.act_as('authenticated', json_build_object('sub', p_user, 'role', 'authenticated', 'session_id', p_session)) $$;
create function test.login_anon() returns void language sql
as $$ select test.act_as('anon', '{"role": "anon"}') $$;
create function test.login_service() returns void language sql
as $$ select test.act_as('service_role', '{"role": "service_role"}') $$;

-- Back to the superuser, who sees and writes everything (fixtures and checks of stored rows).
create function test.logout() returns void language plpgsql
as $$
begin
  execute 'reset role';
  perform set_config('request.jwt.claims', '', false);
end
$$;

create function test.expect(p_ok boolean, p_what text) returns void language plpgsql
as $$
begin
  if p_ok is not true then
    raise exception 'FAILED: %', p_what;
  end if;
end
$$;

create function test.expect_eq(p_actual anyelement, p_expected anyelement, p_what text) returns void language plpgsql
as $$
begin
  if p_actual is distinct from p_expected then
    raise exception 'FAILED: %: expected %, got %', p_what, p_expected, p_actual;
  end if;
end
$$;

-- JSON compared as values (key order and spacing aside).
create function test.expect_json(p_actual json, p_expected jsonb, p_what text) returns void language sql
as $$ select test.expect_eq(p_actual::jsonb, p_expected, p_what) $$;

-- The statement must fail with the SQLSTATE, and with the text in its message when one is given.
create function test.expect_refused(p_sql text, p_what text, p_state text default '42501', p_message text default null)
returns void language plpgsql
as $$
begin
  begin
    execute p_sql;
  exception when others then
    if sqlstate <> p_state or position(coalesce(p_message, '') in sqlerrm) = 0 then
      raise exception 'FAILED: %: expected % "%", got % "%"', p_what, p_state, coalesce(p_message, ''), sqlstate, sqlerrm;
    end if;
    return;
  end;
  raise exception 'FAILED: %: expected refusal %, but it went through', p_what, p_state;
end
$$;

create function test.count(p_sql text) returns bigint language plpgsql
as $$
declare
  v_n bigint;
begin
  execute format('select count(*) from (%s) q', p_sql) into v_n;
  return v_n;
end
$$;

-- Replays a REST upsert as the REST server words it for the "merge duplicates" resolution:
-- insert the sent columns, on a clash of the conflict columns set every sent column, return the row.
create function test.upsert(p_table text, p_row jsonb, p_conflict text) returns jsonb language plpgsql
as $$
declare
  v_cols text;
  v_sets text;
  v_out jsonb;
begin
  select string_agg(format('%I', k), ', '), string_agg(format('%1$I = excluded.%1$I', k), ', ')
    into v_cols, v_sets from jsonb_object_keys(p_row) k;
  execute format('insert into public.%I (%s) select %s from jsonb_populate_record(null::public.%I, $1) '
                 'on conflict (%s) do update set %s returning to_jsonb(%I.*)',
                 p_table, v_cols, v_cols, p_table, p_conflict, v_sets, p_table)
    into v_out using p_row;
  return v_out;
end
$$;

-- ---- The procedure cases (backend_procedures): each line of their script is one of these. ----

-- Calls a procedure as the REST server does for a request of `p_who` ("alice", "bob" or "anon"):
-- named arguments from the JSON object, each value given as its text (null as SQL null), the
-- answer as JSON (a list for a procedure that returns rows). Answers {"answer": ...} or
-- {"error": SQLSTATE}.
create function test.call(p_who text, p_name text, p_args jsonb) returns jsonb language plpgsql
as $$
declare
  v_args text;
  v_sql text;
  v_set boolean;
  v_void boolean;
  v_out jsonb;
begin
  select coalesce(string_agg(format('%I => %L', a.key, a.value #>> '{}'), ', '), '') into v_args
    from jsonb_each(p_args) a;
  select p.proretset, p.prorettype = 'void'::regtype into v_set, v_void
    from pg_proc p where p.pronamespace = 'public'::regnamespace and p.proname = p_name;
  v_sql := case
    when v_set then format('select coalesce(jsonb_agg(to_jsonb(r)), ''[]'') from public.%I(%s) r', p_name, v_args)
    when v_void then format('select public.%I(%s)', p_name, v_args)
    else format('select to_jsonb(public.%I(%s))', p_name, v_args) end;
  begin
    case p_who
      when 'alice' then perform test.login(test.alice());
      when 'bob' then perform test.login(test.bob());
      else perform test.login_anon();
    end case;
    if v_void then
      execute v_sql;
    else
      execute v_sql into v_out;
    end if;
    perform test.logout();
    return jsonb_build_object('answer', v_out);
  exception when others then
    perform test.logout();
    return jsonb_build_object('error', sqlstate);
  end;
end
$$;

-- A row written as the operators or the platform would (the superuser), into public's table or,
-- when public has none of that name, private's.
create function test.seed(p_table text, p_row jsonb) returns text language plpgsql
as $$
declare
  v_table regclass := coalesce(to_regclass(format('public.%I', p_table)), format('private.%I', p_table)::regclass);
  v_cols text;
begin
  select string_agg(format('%I', k), ', ') into v_cols from jsonb_object_keys(p_row) k;
  execute format('insert into %s (%s) select %s from jsonb_populate_record(null::%s, $1)', v_table, v_cols, v_cols, v_table)
    using p_row;
  return 'seeded';
end
$$;

-- Moves a time column of the table's rows (those whose `p_match` column holds `p_value`, or all
-- when p_match is null) `p_seconds` into the past.
create function test.age(p_table text, p_column text, p_seconds integer, p_match text, p_value text) returns text
language plpgsql
as $$
declare
  v_table regclass := coalesce(to_regclass(format('public.%I', p_table)), format('private.%I', p_table)::regclass);
begin
  execute format('update %s set %I = %I - make_interval(secs => $1) where $2::text is null or %I::text = $3',
                 v_table, p_column, p_column, coalesce(p_match, p_column))
    using p_seconds, p_match, p_value;
  return 'aged';
end
$$;
