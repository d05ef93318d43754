-- Guessing deletion step-up codes. Each code allows a few tries, but a new code started the count
-- again, so asking for a code a minute and guessing never stopped. Wrong codes are now also
-- counted per user and day; past the cap no code is accepted until the next day (UTC).

insert into private.settings (key, value) values
  ('deletion_code_max_wrong_per_day', '10');

create table private.deletion_wrong_codes (
  user_id uuid not null references auth.users (id) on delete cascade,
  day date not null,
  wrong integer not null default 0,
  primary key (user_id, day)
);

create or replace function public.deletion_step_up_verify(p_user_id uuid, p_code text)
returns text
language plpgsql volatile
security definer
set search_path = ''
as $$
declare
  v_row private.deletion_codes;
  v_proof text;
  v_today date := (now() at time zone 'UTC')::date;
begin
  select * into v_row from private.deletion_codes d where d.user_id = p_user_id for update;
  if not found or v_row.expires_at <= now()
     or v_row.attempts >= private.setting_int('deletion_code_max_attempts', 5)
     or coalesce((select w.wrong from private.deletion_wrong_codes w where w.user_id = p_user_id and w.day = v_today), 0)
        >= private.setting_int('deletion_code_max_wrong_per_day', 10) then
    return null;
  end if;
  if v_row.code_hash <> private.step_up_hash(p_user_id, btrim(coalesce(p_code, ''))) then
    update private.deletion_codes d set attempts = d.attempts + 1 where d.user_id = p_user_id;
    insert into private.deletion_wrong_codes (user_id, day, wrong) values (p_user_id, v_today, 1)
    on conflict (user_id, day) do update set wrong = private.deletion_wrong_codes.wrong + 1;
    delete from private.deletion_wrong_codes w where w.user_id = p_user_id and w.day < v_today;
    return null;
  end if;
  delete from private.deletion_codes d where d.user_id = p_user_id;
  v_proof := replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '');
  insert into private.deletion_proofs (proof_hash, user_id, expires_at)
  values (private.step_up_hash(p_user_id, v_proof), p_user_id,
          now() + private.setting_seconds('deletion_proof_ttl_seconds', 300));
  return v_proof;
end
$$;
